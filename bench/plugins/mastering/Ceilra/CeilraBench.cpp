// The density and clean limiter's engine with the "Dense + Clean" settings and AUTO on.
#include "plugins/mastering/common/CeilraDSP.h"

#include "bench/plugins/mastering/MasteringBench.h"

namespace {

void ceilraEngine(benchmark::State& state) {
    orv::CeilraDSP dsp;
    dsp.prepare(static_cast<float>(masteringbench::kRate));
    orv::CeilraParams p;
    p.threshold = -18.0f;
    p.densityCeiling = -3.0f;
    p.push = 3.0f;
    p.ceiling = -0.1f;
    p.autoOn = 1.0f;
    masteringbench::run(state, [&](const float* const* in, float* const* out) {
        dsp.process(in, out, 2, masteringbench::kFrames, p);
    });
}
BENCHMARK(ceilraEngine);

} // namespace
