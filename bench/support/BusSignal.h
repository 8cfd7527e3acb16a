// The dynamics engines' benchmark programme: stereo 48 kHz audio in 512-frame blocks, timed as
// "x_realtime" (seconds of audio processed per second of wall time).
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace orvbench {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second, so the state moves through attack and release

// A second of a loud stereo bus: kick-like bursts, a bass tone and noise.
inline std::array<std::vector<float>, 2> busSignal() {
    std::array<std::vector<float>, 2> x;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    constexpr double kTwoPi = 2 * std::numbers::pi;
    for (int c = 0; c < 2; ++c) {
        x[c].resize(kFrames * kBlocks);
        for (std::size_t i = 0; i < x[c].size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double beat = std::fmod(t, 0.5);
            const double kick = std::exp(-beat * 30.0) * std::sin(kTwoPi * 55.0 * beat * 1.5);
            const double bass = 0.3 * std::sin(kTwoPi * (82.4 + c) * t);
            x[c][i] = static_cast<float>(0.6 * kick + bass + 0.05 * noise(rng));
        }
    }
    return x;
}

// Runs engine.process(in, out, 2, kFrames, params) on the bus signal block after block.
template <class Engine, class Params>
void runEngine(benchmark::State& state, Engine& engine, const Params& params) {
    static const auto input = busSignal();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    engine.prepare(static_cast<float>(kRate));
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    int block = 0;
    for (auto _ : state) {
        const std::array<const float*, 2> in{input[0].data() + block * kFrames,
                                             input[1].data() + block * kFrames};
        engine.process(in.data(), out.data(), 2, kFrames, params);
        benchmark::DoNotOptimize(output[0].data());
        benchmark::DoNotOptimize(output[1].data());
        block = (block + 1) % kBlocks;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace orvbench
