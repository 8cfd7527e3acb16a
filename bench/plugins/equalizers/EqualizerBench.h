// What the equalizers' benchmarks share: a second of a stereo mix at 48 kHz and the timed loop
// over 512-frame blocks, reported as "x_realtime": seconds of audio processed per second of time.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace eqbench {

inline constexpr int kFrames = 512;
inline constexpr double kRate = 48000.0;
inline constexpr int kBlocks = 94; // about one second

// Three chord tones a little apart between the channels, and noise.
inline std::array<std::vector<float>, 2> mixSignal() {
    std::array<std::vector<float>, 2> x;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c) {
        x[c].resize(kFrames * kBlocks);
        for (std::size_t i = 0; i < x[c].size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0.0;
            for (double hz : {110.0, 277.2, 659.3})
                v += 0.2 * std::sin(2 * M_PI * (hz + 0.5 * c) * t);
            x[c][i] = static_cast<float>(v + 0.1 * noise(rng));
        }
    }
    return x;
}

// Runs the prepared engine's process(in, out, 2, kFrames, params) once per iteration.
template <class Engine, class Params>
void run(benchmark::State& state, Engine& dsp, const Params& p) {
    const auto input = mixSignal();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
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

} // namespace eqbench
