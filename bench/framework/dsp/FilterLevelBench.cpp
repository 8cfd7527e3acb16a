// Nanoseconds per sample at 48 kHz of the filter sections and the loudness measurement.
#include "framework/dsp/Biquad.h"
#include "framework/dsp/KWeightingFilter.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/Shelf1.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Registers Google Benchmark cases that push one 512-sample test block through a DSP object per
// iteration. Each case builds its signal and designs its filter before the timed loop, so only the
// per-sample calls are measured, and filter state carries over from one pass to the next.
constexpr double kRate = 48000.0;
constexpr int kFrames = 512;

// The amplitudes sum to 0.9, so samples stay inside full scale. At 48 kHz the steps of 0.0417 and
// 1.37 radians are about 319 Hz and 10.5 kHz.
std::vector<float> testSignal() {
    std::vector<float> x(kFrames);
    for (int i = 0; i < kFrames; ++i)
        x[i] = 0.7f * std::sin(0.0417f * i) + 0.2f * std::sin(1.37f * i);
    return x;
}

void reportPerSample(benchmark::State& state) {
    // The rate is multiplied by iterations, divided by time, then inverted: 1000 iterations in
    // 5.12 ms give 5.12e-3 / (1000 * 512e-9) = 10 ns.
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(kFrames) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void matchedBiquad(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    const double w = 2.0 * std::numbers::pi * 3000.0;
    const double a = std::pow(10.0, 6.0 / 40.0);
    orv::Biquad q;
    // At the centre the s² and w² terms cancel, leaving a gain of a * a = 10^(6/20), about 2, or 6
    // dB.
    q.designMatched({1.0, w * a / 1.4, w * w, 1.0, w / (a * 1.4), w * w}, kRate, 3000.0);
    double s1 = 0.0;
    double s2 = 0.0;
    for (auto _ : state)
        for (float v : x)
            benchmark::DoNotOptimize(q.process(v, s1, s2));
    reportPerSample(state);
}
BENCHMARK(matchedBiquad);

void shelf1(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::Shelf1 q;
    q.design(true, 41.4, 4.0, 0.015, kRate);
    for (auto _ : state)
        for (float v : x)
            benchmark::DoNotOptimize(q.process(v));
    reportPerSample(state);
}
BENCHMARK(shelf1);

void kWeighting(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::KWeightingFilter k;
    k.design(kRate);
    for (auto _ : state)
        for (float v : x)
            benchmark::DoNotOptimize(k.process(v));
    reportPerSample(state);
}
BENCHMARK(kWeighting);

// One stereo compressor-feed measurement and make-up update per sample.
void autoGainMeasure(benchmark::State& state) {
    const std::vector<float> x = testSignal();
    orv::LoudnessAutoGain ag;
    ag.set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
    ag.reset();
    for (auto _ : state) {
        for (float v : x) {
            // For v = 0.5 the call receives 0.0625, 0.25 and 0.5; the square root is part of the
            // measured time.
            const float ref = v * v;
            ag.measure(0.25f * ref, ref, std::sqrt(ref));
            benchmark::DoNotOptimize(ag.update(true));
        }
    }
    reportPerSample(state);
}
BENCHMARK(autoGainMeasure);

} // namespace
