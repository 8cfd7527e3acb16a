// The plate reverb's engine on stereo 48 kHz audio in 512-frame blocks, reported as "x_realtime":
// seconds of audio processed per second of wall time.
#include "plugins/space/Platura/PlaturaDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second

// Argument: AUTO GAIN (0 off, 1 on).
void platuraEngine(benchmark::State& state) {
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
    orv::PlaturaDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    orv::PlaturaParams p; // factory defaults
    p.autoGain = static_cast<float>(state.range(0));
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
BENCHMARK(platuraEngine)->Arg(0)->Arg(1);

} // namespace
