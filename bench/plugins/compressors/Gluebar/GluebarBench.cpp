// The stereo bus compressor's engine on the benchmark programme.
#include "plugins/compressors/Gluebar/GluebarDSP.h"

#include "bench/support/BusSignal.h"

namespace {

// Argument: RELEASE position (4 is Auto).
void gluebarEngine(benchmark::State& state) {
    orv::GluebarDSP dsp;
    orv::GluebarParams p; // factory defaults: -18 dB, 4:1, 30 ms, AUTO GAIN on
    p.release = static_cast<int>(state.range(0));
    p.scHpf = 2;
    p.mix = 80;
    orvbench::runEngine(state, dsp, p);
}
BENCHMARK(gluebarEngine)->Arg(4)->Arg(1);

} // namespace
