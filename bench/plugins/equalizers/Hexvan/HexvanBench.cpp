// The six-band character equalizer's engine on stereo 48 kHz audio in 512-frame blocks, reported
// as "x_realtime": seconds of audio processed per second of wall time.
#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second

// A second of a stereo mix: three chord tones a little apart between the channels, and noise.
std::array<std::vector<float>, 2> mixSignal() {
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

// Argument: -1 "Default", else every band, M/S, COMP 8, ANALOG 60 with that VOICE.
void hexvanEngine(benchmark::State& state) {
    const auto input = mixSignal();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    orv::HexvanDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    orv::HexvanParams p; // "Default"
    if (state.range(0) >= 0) {
        p.voice = static_cast<int>(state.range(0));
        p.mode = 1;
        p.comp = 8.0f;
        p.analog = 60.0f;
        for (orv::EqSet* s : {&p.main, &p.side}) {
            s->hpf = 2;
            const float gains[5] = {4.0f, -3.0f, 2.5f, 3.0f, 6.0f};
            for (int b = 0; b < 5; ++b)
                s->gain[b] = gains[b];
        }
    }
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
BENCHMARK(hexvanEngine)->Arg(-1)->Arg(0)->Arg(1);

} // namespace
