// Nanoseconds per base-rate sample of the per-sample DSP blocks.
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/Svf.h"
#include "framework/dsp/TubeStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times each block by running a fixed two-sine buffer through it one sample at a time, with setup
// kept outside the loop. The oversampler cases measure a full round trip, up and straight back
// down, and the time is divided by input samples, so a higher internal rate shows up as a higher
// cost.
constexpr int kFrames = 512;

std::vector<float> testSignal() {
    std::vector<float> x(kFrames);
    for (int i = 0; i < kFrames; ++i)
        x[i] = 0.8f * std::sin(0.0573f * i) + 0.1f * std::sin(0.91f * i);
    return x;
}

// Reports nanoseconds per processed sample as "ns_per_sample" (the console
// appends an "s" to every rate counter).
void perSample(benchmark::State& state) {
    // One iteration counts as 512 samples scaled by 1e-9, and inversion turns samples per
    // nanosecond into nanoseconds: 100 iterations in 1.024 ms report 20.
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kFrames) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void halfbandUpDown(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::HalfbandOversampler2x hb;
    for (auto _ : state) {
        for (float v : x) {
            // The pair must go back to down() in the order up() produced it, before the next input
            // sample.
            const auto [s0, s1] = hb.up(v);
            benchmark::DoNotOptimize(hb.down(s0, s1));
        }
    }
    perSample(state);
}
BENCHMARK(halfbandUpDown);

template <class Os> void firUpDown(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    Os os;
    os.design(static_cast<int>(state.range(0)));
    // up() receives no length, so whatever it writes for a registered argument has to fit in these
    // 16 floats.
    float buf[16];
    for (auto _ : state) {
        for (float v : x) {
            os.up(v, buf);
            benchmark::DoNotOptimize(os.down(buf));
        }
    }
    perSample(state);
}
BENCHMARK(firUpDown<orv::FirOversamplerT<96, 945, 900>>)->Arg(2);
BENCHMARK(firUpDown<orv::FirOversamplerT<32, 920, 900>>)->Arg(4);
// The same filter type runs with three arguments, so their costs can be compared directly.
BENCHMARK(firUpDown<orv::FirOversamplerT<32, 1005, 700>>)->Arg(2)->Arg(4)->Arg(8);

void tubeStage(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
    tube.set(16.0f, 0.85f, 0.5f);
    for (auto _ : state) {
        for (float v : x)
            benchmark::DoNotOptimize(tube.process(v));
    }
    perSample(state);
}
BENCHMARK(tubeStage);

void stateVariableFilter(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::Svf svf;
    svf.set(2000.0, 48000.0);
    for (auto _ : state) {
        for (float v : x) {
            svf.process(v);
            // The result is read from a member after process(), and passing it here keeps the
            // compiler from discarding the work.
            benchmark::DoNotOptimize(svf.lp);
        }
    }
    perSample(state);
}
BENCHMARK(stateVariableFilter);

} // namespace
