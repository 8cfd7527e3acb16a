// The rack's render path on stereo 48 kHz audio in 512-frame blocks, empty and with six
// pass-through modules, reported as "x_realtime": seconds of audio rendered per second of wall
// time (argument: the number of modules); and one frame of the rack's front panel.
#include "rack/RackFixture.h"
#include "rack/RackView.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>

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

namespace {

// One front frame at zoom 1 (the view redraws its top strip 30 times a second), with a module
// in slot 1, a missing one in slot 2 and four empty slots. rackFrontFrame: playback, the meters
// move every frame; rackFrontFrameRepaint: the INPUT knob turns every frame as well, so the whole
// strip is painted afresh.
void frontFrames(benchmark::State& state, bool turnKnob) {
    racktest::RackHost host;
    host.start(48000.0, 2);
    host.loadModule(0);
    host.rack->load(1, racktest::effect(racktest::kUnregistered), "GONE", nullptr);
    auto view = std::make_shared<QUORVELRACK_ViewFactory_20261107203217_RackView>();
    view->initWithAU(host.au);
    plat::Bitmap bitmap(960, 352);
    plat::Canvas canvas = bitmap.makeCanvas();
    canvas.translate(0, 352);
    canvas.scale(1, -1);
    plat::CurrentCanvasScope scope(canvas);
    int frame = 0;
    for (auto _ : state) {
        const float level = -30.0f + static_cast<float>(frame % 30);
        host.set(orv::rack::kInLevel, level);
        host.set(orv::rack::kOutLevel, level - 3);
        if (turnKnob) host.set(orv::rack::kInput, static_cast<float>(frame % 48 - 24));
        view->drawRect({{0, 0}, {960, 142}});
        ++frame;
    }
}

void rackFrontFrame(benchmark::State& state) {
    frontFrames(state, false);
}
void rackFrontFrameRepaint(benchmark::State& state) {
    frontFrames(state, true);
}
BENCHMARK(rackFrontFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(rackFrontFrameRepaint)->Unit(benchmark::kMillisecond);

} // namespace
