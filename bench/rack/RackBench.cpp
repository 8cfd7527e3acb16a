// The rack's render path on stereo 48 kHz audio in 512-frame blocks, empty and with six
// pass-through modules, reported as "x_realtime": seconds of audio rendered per second of wall
// time. Argument: the number of modules.
#include "rack/RackFixture.h"

#include <benchmark/benchmark.h>

namespace {

void rackRender(benchmark::State& state) {
    racktest::RackHost host;
    host.start(48000.0, 2);
    for (int s = 0; s < state.range(0); ++s)
        host.loadModule(s);
    for (UInt32 i = 0; i < racktest::RackHost::kFrames; ++i)
        host.input[0][i] = host.input[1][i] = 0.5f * std::sin(0.05f * float(i));
    for (auto _ : state) {
        host.render();
        benchmark::DoNotOptimize(host.output[0].data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        racktest::RackHost::kFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(rackRender)->Arg(0)->Arg(6);

} // namespace
