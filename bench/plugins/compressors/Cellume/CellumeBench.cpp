// The optical leveling amplifier's engine on the benchmark programme.
#include "plugins/compressors/Cellume/CellumeDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: COMPRESS / LIMIT (0 Compress, 1 Limit).
void cellumeEngine(benchmark::State& state) {
    orv::CellumeDSP dsp;
    orv::CellumeParams p; // the parameter table's defaults: PEAK REDUCTION 40, AUTO GAIN on
    p.limit = static_cast<float>(state.range(0));
    p.hfEmphasis = 30;
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(cellumeEngine)->Arg(0)->Arg(1);

} // namespace
