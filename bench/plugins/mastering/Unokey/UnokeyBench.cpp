// The one-knob mastering chain with the "Dense Bus" settings and AUTO on.
#include "plugins/mastering/Unokey/UnokeyDSP.h"

#include "bench/plugins/mastering/MasteringBench.h"

namespace {

void unokeyEngine(benchmark::State& state) {
    orv::UnokeyDSP dsp;
    dsp.prepare(static_cast<float>(masteringbench::kRate));
    orv::UnokeyParams p;
    p.bassPunch = 1.0f;
    p.push = 18.0f;
    p.volume = 2.0f;
    p.transient = 2.0f;
    p.autoOn = 1.0f;
    masteringbench::run(state, [&](const float* const* in, float* const* out) {
        dsp.process(in, out, 2, masteringbench::kFrames, p);
    });
}
BENCHMARK(unokeyEngine);

} // namespace
