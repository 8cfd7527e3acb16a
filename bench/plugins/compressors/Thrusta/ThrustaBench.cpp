// The punch bus compressor's engine on stereo 48 kHz audio in 512-frame blocks, reported as
// "x_realtime": seconds of audio processed per second of wall time.
#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second, so the state moves through attack and release

// A second of a loud stereo bus: kick-like bursts, a bass tone and noise.
std::array<std::vector<float>, 2> busSignal() {
    std::array<std::vector<float>, 2> x;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c) {
        x[c].resize(kFrames * kBlocks);
        for (std::size_t i = 0; i < x[c].size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double beat = std::fmod(t, 0.5);
            const double kick = std::exp(-beat * 30.0) * std::sin(2 * M_PI * 55.0 * beat * 1.5);
            const double bass = 0.3 * std::sin(2 * M_PI * (82.4 + c) * t);
            x[c][i] = static_cast<float>(0.6 * kick + bass + 0.05 * noise(rng));
        }
    }
    return x;
}

// Argument: TYPE (0 feed-forward, 1 feedback).
void thrustaEngine(benchmark::State& state) {
    const auto input = busSignal();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    orv::ThrustaDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    orv::ThrustaParams p; // the parameter table's defaults
    p.type = static_cast<int>(state.range(0));
    p.thrust = 2;
    p.link = 70;
    p.mix = 80;
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    int block = 0;
    for (auto _ : state) {
        const std::array<const float*, 2> in{input[0].data() + block * kFrames,
                                             input[1].data() + block * kFrames};
        dsp.process(in.data(), out.data(), 2, kFrames, p);
        benchmark::DoNotOptimize(output[0].data());
        benchmark::DoNotOptimize(output[1].data());
        block = (block + 1) % kBlocks;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(thrustaEngine)->Arg(0)->Arg(1);

} // namespace
