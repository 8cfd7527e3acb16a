// The FET peak limiter's engine on the benchmark programme.
#include "plugins/compressors/Pinchar/PincharDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: RATIO row (0 is 4:1, 4 is ALL).
void pincharEngine(benchmark::State& state) {
    orv::PincharDSP dsp;
    orv::PincharParams p; // the parameter table's defaults: INPUT 0, ATTACK 3, RELEASE 5
    p.ratio = static_cast<int>(state.range(0));
    p.input = 12;
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(pincharEngine)->Arg(0)->Arg(4);

} // namespace
