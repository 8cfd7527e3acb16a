// The RMS compressor-limiter's engine on the benchmark programme (kick-like transients keep the
// attack law busy).
#include "plugins/compressors/Rmsly/RmslyDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: OVEREASY (0 hard knee, 1 OVEREASY).
void rmslyEngine(benchmark::State& state) {
    orv::RmslyDSP dsp;
    orv::RmslyParams p; // the parameter table's defaults: -16 dB, 4:1, AUTO GAIN on
    p.overEasy = static_cast<float>(state.range(0));
    p.threshold = -24;
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(rmslyEngine)->Arg(0)->Arg(1);

} // namespace
