// The variable-mu limiter's engine on the benchmark programme.
#include "plugins/compressors/Gildmu/GildmuDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: AGC (0 Left/Right, 1 Lat/Vert).
void gildmuEngine(benchmark::State& state) {
    orv::GildmuDSP dsp;
    orv::GildmuParams p; // factory defaults: -8 dB, row 2 (0.8 s), AUTO GAIN on, ANALOG 60
    p.agc = static_cast<int>(state.range(0));
    p.threshold = -20;
    p.agcFilter = 1;
    p.dryWet = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(gildmuEngine)->Arg(0)->Arg(1);

} // namespace
