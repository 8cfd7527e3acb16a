// The shared DSP blocks in stereo at 48 kHz, 512-frame blocks: nanoseconds per stereo frame
// ("ns_per_stereo_frame"), each block as the engines run it.
#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/DryAligner.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/TubeStage.h"
#include "framework/dsp/WetDryTail.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;

using Stereo = std::array<std::vector<float>, 2>;

Stereo testSignal() {
    Stereo x{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (int i = 0; i < kFrames; ++i) {
        x[0][i] = 0.8f * std::sin(0.0573f * i) + 0.1f * std::sin(0.91f * i);
        x[1][i] = 0.7f * std::sin(0.0411f * i) + 0.1f * std::sin(1.13f * i);
    }
    return x;
}

void perStereoFrame(benchmark::State& state) {
    state.counters["ns_per_stereo_frame"] = benchmark::Counter(
        static_cast<double>(kFrames) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs block(channel, sample) -> float over both channels of every frame.
template <class Block> void eachSample(benchmark::State& state, Block block) {
    const Stereo x = testSignal();
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c)
                benchmark::DoNotOptimize(block(c, x[c][i]));
    perStereoFrame(state);
}

// The equalizers' and mastering effects' 2x linear-phase oversampler, up and down.
void firOversampler2x(benchmark::State& state) {
    using Os = orv::FirOversamplerT<96, 945, 900>;
    std::array<Os, 2> os;
    for (Os& o : os)
        o.design(2);
    float buf[2][2];
    eachSample(state, [&](int c, float v) {
        os[c].up(v, buf[c]);
        return os[c].down(buf[c]);
    });
}
BENCHMARK(firOversampler2x);

void halfbandPair(benchmark::State& state) {
    std::array<orv::HalfbandOversampler2x, 2> hb;
    eachSample(state, [&](int c, float v) {
        const auto [s0, s1] = hb[c].up(v);
        return hb[c].down(s0, s1);
    });
}
BENCHMARK(halfbandPair);

void tubeStage(benchmark::State& state) {
    orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
    tube.set(16.0f, 0.85f, 0.5f);
    eachSample(state, [&](int, float v) { return tube.process(v); });
}
BENCHMARK(tubeStage);

void conditioning(benchmark::State& state) {
    std::array<orv::ConditioningStage, 2> cond;
    for (auto& s : cond)
        s.set(70.0, 40000.0, kRate);
    eachSample(state, [&](int c, float v) { return cond[c].process(v, 0.3f); });
}
BENCHMARK(conditioning);

void dcBlocker(benchmark::State& state) {
    std::array<orv::DcBlocker, 2> dc;
    for (auto& d : dc)
        d.set(5.0f, static_cast<float>(kRate));
    eachSample(state, [&](int c, float v) { return dc[c].process(v); });
}
BENCHMARK(dcBlocker);

void dryAligner(benchmark::State& state) {
    std::array<orv::DryAligner, 2> dry;
    orv::ConditioningStage cond;
    cond.set(70.0, 40000.0, kRate);
    for (auto& d : dry)
        d.prepare(cond, false, cond, true, kRate);
    eachSample(state, [&](int c, float v) { return dry[c].tick(v); });
}
BENCHMARK(dryAligner);

// Per frame: the louder channel's power against the reference, then the make-up.
void loudnessAutoGain(benchmark::State& state) {
    const Stereo x = testSignal();
    orv::LoudnessAutoGain gain;
    gain.set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) {
            const float power = std::max(x[0][i] * x[0][i], x[1][i] * x[1][i]);
            gain.measure(0.5f * power, power, std::sqrt(power));
            benchmark::DoNotOptimize(gain.update(true));
        }
    perStereoFrame(state);
}
BENCHMARK(loudnessAutoGain);

// The same feed through the chunk form, in the engines' chunks of 64 frames.
void loudnessAutoGainChunk(benchmark::State& state) {
    const Stereo x = testSignal();
    std::vector<float> refPower(kFrames), outPower(kFrames), gateAmp(kFrames), makeup(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        refPower[i] = std::max(x[0][i] * x[0][i], x[1][i] * x[1][i]);
        outPower[i] = 0.5f * refPower[i];
        gateAmp[i] = std::sqrt(refPower[i]);
    }
    orv::LoudnessAutoGain gain;
    gain.set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
    constexpr int kChunk = 64;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; i += kChunk)
            gain.measureChunk(outPower.data() + i, refPower.data() + i, gateAmp.data() + i, kChunk,
                              true, makeup.data() + i);
        benchmark::DoNotOptimize(makeup.data());
    }
    perStereoFrame(state);
}
BENCHMARK(loudnessAutoGainChunk);

// The gain-reduction needle on the louder output sample of each frame.
void needle(benchmark::State& state) {
    const Stereo x = testSignal();
    orv::NeedleBallistics n;
    n.set(kRate);
    const float* out[2] = {x[0].data(), x[1].data()};
    const std::vector<float> gains(kFrames, 0.7f);
    for (auto _ : state) {
        orv::stepNeedle(n, gains.data(), out, 2, kFrames, true, orv::kNeedleScale18Db);
        benchmark::DoNotOptimize(n.pos);
    }
    perStereoFrame(state);
}
BENCHMARK(needle);

// The compressors' whole output end: tube stage at 2x between the half-band pair, DC blocker,
// output conditioning and the aligned dry path, mixed.
void wetDryTail(benchmark::State& state) {
    const Stereo x = testSignal();
    orv::WetDryTail tail;
    tail.prepare({.tube = {.drive = 16.0f,
                           .analogFactor = 0.85f,
                           .bias = 0.08f,
                           .rtBias = 0.07984862f,
                           .norm = 1.0056964f},
                  .input = {},
                  .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0}},
                 kRate);
    tail.setAnalog(0.5f);
    const std::vector<float> mix(orv::WetDryTail::kMaxFrames, 0.8f);
    Stereo y{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (auto _ : state)
        for (int at = 0; at < kFrames; at += orv::WetDryTail::kMaxFrames) {
            const float* wet[2] = {x[0].data() + at, x[1].data() + at};
            float* out[2] = {y[0].data() + at, y[1].data() + at};
            tail.process(wet, wet, mix.data(), out, 2, orv::WetDryTail::kMaxFrames, 0.3f);
            benchmark::DoNotOptimize(y[0].data());
        }
    perStereoFrame(state);
}
BENCHMARK(wetDryTail);

} // namespace
