// The tape machine's engine on stereo 48 kHz programme at about -18 dBFS RMS in 512-frame blocks,
// at its default settings, reported as "x_realtime": seconds of audio per second of wall time; and
// one dynamic frame of its panel (header, transport window, VU meter, lamp) for each machine at
// zoom 1 and 2, painted 30 times a second while the reels turn, in milliseconds. The transport
// runs between frames as it does on screen: each frame is drawn after a poll 1/30 s later.
#include "plugins/colour/Reelvo/Reelvo.h"
#include "plugins/colour/Reelvo/ReelvoDSP.h"
#include "plugins/colour/Reelvo/ReelvoPanel.h"
#include "support/RegisteredEffect.h"

#include <AppKit/Graphics.h>
#include <AudioToolbox/AudioToolbox.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 94; // about one second

// A second of programme: a chord of partials with a slow swell and a little noise, scaled to
// -18 dBFS RMS.
std::array<std::vector<float>, 2> programme() {
    std::array<std::vector<float>, 2> x;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    constexpr double kPartials[] = {110.0, 220.5, 331.0, 662.0, 1240.0, 2790.0, 6100.0};
    for (int c = 0; c < 2; ++c) {
        x[c].resize(kFrames * kBlocks);
        double sumSq = 0.0;
        std::vector<double> v(x[c].size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double s = 0.0;
            for (int k = 0; k < 7; ++k)
                s += std::sin(2.0 * std::numbers::pi * kPartials[k] * (1.0 + 0.002 * c) * t) /
                     (k + 1);
            v[i] = s * (0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.5 * t)) + 0.05 * noise(rng);
            sumSq += v[i] * v[i];
        }
        const double scale = std::pow(10.0, -18.0 / 20.0) / std::sqrt(sumSq / double(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i)
            x[c][i] = static_cast<float>(v[i] * scale);
    }
    return x;
}

void reelvoEngine(benchmark::State& state) {
    const auto input = programme();
    std::array<std::vector<float>, 2> output{std::vector<float>(kFrames),
                                             std::vector<float>(kFrames)};
    orv::ReelvoDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    const orv::ReelvoParams p; // defaults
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
BENCHMARK(reelvoEngine);

// A Reelvo unit registered in this process, with its panel controller.
struct PanelOnUnit {
    PanelOnUnit() {
        AudioComponent c = orvtest::registeredEffect<orv::Reelvo>(orv::reelvo::kIdentity);
        AudioComponentInstanceNew(c, &au);
        orv::ui::theme() = orv::reelvoTheme();
        pc = orv::buildReelvoPanel(au);
    }
    ~PanelOnUnit() {
        pc.reset();
        AudioComponentInstanceDispose(au);
    }
    AudioUnit au = nullptr;
    std::unique_ptr<orv::ui::PanelController> pc;
};

// Arguments: MACHINE, zoom.
void reelvoDynamicFrame(benchmark::State& state) {
    static PanelOnUnit panel;
    orv::ui::PanelController& pc = *panel.pc;
    pc.meters = {{orv::reelvo::kMachine, static_cast<float>(state.range(0))},
                 {orv::reelvo::kTapeLevel, -4.0f}};
    pc.active = true;
    static double now = 1000;
    orv::reelvo_art::transportClock() = [] { return now; };
    const double k = static_cast<double>(state.range(1));
    plat::Bitmap bitmap(static_cast<int>(960 * k), static_cast<int>(330 * k));
    for (auto _ : state) {
        now += 1.0 / 30;
        pc.pollHook(pc);
        plat::Canvas c = bitmap.makeCanvas();
        c.translate(0, bitmap.pixelHeight());
        c.scale(k, -k);
        plat::CurrentCanvasScope scope(c);
        pc.dynamicHook(pc);
        cairo_surface_flush(bitmap.surface());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(reelvoDynamicFrame)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond);

} // namespace
