// Shared by the mastering engines' benchmarks: a second of a stereo mix at 48 kHz, fed to an
// engine in 512-frame blocks and reported as "x_realtime" (seconds of audio per second of wall
// time).
#pragma once

#include "framework/au/FloatMode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace masteringbench {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94;

// Drum hits every quarter second over a bass line, a chord and a little noise, peaking near 0 dBFS.
inline const std::array<std::vector<float>, 2>& mix() {
    static const auto signal = [] {
        constexpr double pi = std::numbers::pi;
        std::array<std::vector<float>, 2> x;
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int c = 0; c < 2; ++c) {
            x[c].resize(kFrames * kBlocks);
            for (std::size_t i = 0; i < x[c].size(); ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double hit = std::fmod(t, 0.25);
                const double drum = std::exp(-hit * 25.0) * std::sin(2 * pi * 60.0 * hit);
                const double chord =
                    0.15 * (std::sin(2 * pi * 220.0 * t) + std::sin(2 * pi * (277.2 + c) * t) +
                            std::sin(2 * pi * 329.6 * t));
                const double bass = 0.25 * std::sin(2 * pi * 55.0 * t);
                x[c][i] = static_cast<float>(0.5 * drum + chord + bass + 0.03 * noise(rng));
            }
        }
        return x;
    }();
    return signal;
}

// Runs `process(in, out)` on consecutive blocks of the mix for the benchmark's iterations, with
// subnormal numbers flushed as on the render thread.
template <class Process> void run(benchmark::State& state, Process process) {
    const orv::FlushDenormals ftz;
    const auto& input = mix();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    int block = 0;
    for (auto _ : state) {
        const std::array<const float*, 2> in{input[0].data() + block * kFrames,
                                             input[1].data() + block * kFrames};
        process(in.data(), out.data());
        benchmark::DoNotOptimize(output[0].data());
        benchmark::DoNotOptimize(output[1].data());
        block = (block + 1) % kBlocks;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace masteringbench
