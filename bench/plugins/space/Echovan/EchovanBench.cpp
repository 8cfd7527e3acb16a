// The stereo delay's engine on stereo 48 kHz audio in 512-frame blocks, reported as "x_realtime":
// seconds of audio processed per second of wall time.
#include "plugins/space/Echovan/EchovanDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second

// Argument 0: the factory defaults. Argument 1: MOD 100 and TIME moving every block, so one line
// or the other is nearly always crossfading (two reads per line).
void echovanEngine(benchmark::State& state) {
    std::array<std::vector<float>, 2> input;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (auto& ch : input) {
        ch.resize(kFrames * kBlocks);
        for (float& v : ch)
            v = noise(rng);
    }
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    orv::EchovanDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    orv::EchovanParams p; // factory defaults
    const bool moving = state.range(0) == 1;
    if (moving) p.mod = 100.0f;
    std::array<float*, 2> out{output[0].data(), output[1].data()};
    int block = 0;
    for (auto _ : state) {
        if (moving) {
            p.timeLMs = 300.0f + 10.0f * static_cast<float>(block % 7);
            p.timeRMs = p.timeLMs + 20.0f;
        }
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
BENCHMARK(echovanEngine)->Arg(0)->Arg(1);

} // namespace
