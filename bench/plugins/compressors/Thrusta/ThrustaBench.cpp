// The punch bus compressor's engine on the benchmark programme.
#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: TYPE (0 feed-forward, 1 feedback).
void thrustaEngine(benchmark::State& state) {
    orv::ThrustaDSP dsp;
    orv::ThrustaParams p; // the parameter table's defaults
    p.type = static_cast<int>(state.range(0));
    p.thrust = 2;
    p.link = 70;
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(thrustaEngine)->Arg(0)->Arg(1);

} // namespace
