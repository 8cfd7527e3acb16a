// The soft clipper's engine at the default 2x, and at 8x with SOFTEN 100 and DRIVE 20.
#include "plugins/mastering/Shavlo/ShavloDSP.h"

#include "bench/plugins/mastering/MasteringBench.h"

namespace {

// Argument: OVERSAMPLING position (0 = 2x, 2 = 8x).
void shavloEngine(benchmark::State& state) {
    orv::ShavloDSP dsp;
    dsp.prepare(static_cast<float>(masteringbench::kRate));
    orv::ShavloParams p;
    p.oversampling = static_cast<int>(state.range(0));
    if (p.oversampling == 2) {
        p.soften = 100.0f;
        p.driveDb = 20.0f;
    }
    masteringbench::run(state, [&](const float* const* in, float* const* out) {
        dsp.process(in, out, 2, masteringbench::kFrames, p);
    });
}
BENCHMARK(shavloEngine)->Arg(0)->Arg(2);

} // namespace
