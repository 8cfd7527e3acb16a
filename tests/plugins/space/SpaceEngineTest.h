// Block-by-block rendering of a space engine, the signals its tests feed it and the checks both
// space engines share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace spacetest {

using Channels = std::vector<std::vector<float>>;

// Renders `in` (one or two channels) through the engine with fixed settings, `block` frames at
// a time, and returns its output.
template <class Engine, class Params>
Channels run(Engine& dsp, const Params& p, const Channels& in, int block = 512) {
    const int channels = static_cast<int>(in.size());
    const int total = static_cast<int>(in[0].size());
    Channels out(channels, std::vector<float>(total));
    for (int start = 0; start < total; start += block) {
        const int n = std::min(block, total - start);
        std::array<const float*, 2> ip{};
        std::array<float*, 2> op{};
        for (int c = 0; c < channels; ++c) {
            ip[c] = in[c].data() + start;
            op[c] = out[c].data() + start;
        }
        dsp.process(ip.data(), op.data(), channels, n, p);
    }
    return out;
}

// Renders the first `at` frames of `in` with `before`, the rest with `after`.
template <class Engine, class Params>
Channels runSwitching(Engine& dsp, const Params& before, const Params& after, const Channels& in,
                      int at) {
    Channels head = in, tail = in;
    for (auto& ch : head)
        ch.resize(at);
    for (auto& ch : tail)
        ch.erase(ch.begin(), ch.begin() + at);
    Channels out = run(dsp, before, head);
    const Channels rest = run(dsp, after, tail);
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
    return out;
}

inline Channels noise(int channels, int frames, float amp, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    Channels x(channels, std::vector<float>(frames));
    for (auto& ch : x)
        for (auto& v : ch)
            v = u(rng);
    return x;
}

// A single sample of `amp` at frame 0 in the given channels of a stereo pair.
inline Channels impulse(int frames, float ampL, float ampR) {
    Channels x(2, std::vector<float>(frames, 0.0f));
    x[0][0] = ampL;
    x[1][0] = ampR;
    return x;
}

// A one-channel instance outputs the mean of a stereo instance fed the same signal twice.
template <class Engine, class Params> void expectMonoIsStereoMid(const Params& p) {
    const int frames = 6000;
    const Channels in = noise(1, frames, 0.3f, 2);
    Engine mono, stereo;
    mono.prepare(44100.0f);
    stereo.prepare(44100.0f);
    const Channels m = run(mono, p, in);
    const Channels s = run(stereo, p, {in[0], in[0]});
    for (int i = 0; i < frames; i += 5)
        EXPECT_NEAR(m[0][i], 0.5f * (s[0][i] + s[1][i]), 1e-6f) << i;
}

// The width stage on its own: against WIDTH 100 %, a width w keeps the wet mid and scales the
// wet side by w / 100 (`p` renders wet only, without auto gain).
template <class Engine, class Params> void expectWidthScalesTheWetSide(Params p) {
    const int frames = 6000;
    const Channels in = noise(2, frames, 0.3f, 3);
    p.width = 100.0f;
    Engine plain;
    plain.prepare(48000.0f);
    const Channels ref = run(plain, p, in);
    for (float width : {0.0f, 40.0f, 150.0f}) {
        SCOPED_TRACE(testing::Message() << "WIDTH " << width);
        p.width = width;
        Engine dsp;
        dsp.prepare(48000.0f);
        const Channels r = run(dsp, p, in);
        double worst = 0;
        for (int i = 0; i < frames; ++i) {
            const double mid = 0.5 * (double(ref[0][i]) + ref[1][i]);
            const double side = 0.5 * (double(ref[0][i]) - ref[1][i]) * width / 100;
            worst = std::max(
                {worst, std::fabs(r[0][i] - (mid + side)), std::fabs(r[1][i] - (mid - side))});
        }
        EXPECT_LT(worst, 1e-6);
    }
}

// Output buffers that are the input buffers give the same result; a third channel is copied.
template <class Engine, class Params> void expectInPlaceAndExtraChannelsCopied(const Params& p) {
    const int frames = 3000;
    const Channels in = noise(3, frames, 0.3f, 7);
    Engine a, b;
    a.prepare(48000.0f);
    b.prepare(48000.0f);
    const Channels separate = run(a, p, {in[0], in[1]});
    Channels buf = in;
    std::array<float*, 3> ptr = {buf[0].data(), buf[1].data(), buf[2].data()};
    b.process(ptr.data(), ptr.data(), 3, frames, p);
    EXPECT_EQ(buf[0], separate[0]);
    EXPECT_EQ(buf[1], separate[1]);
    EXPECT_EQ(buf[2], in[2]);
}

// A NaN and an infinite input sample give exactly the output of silent samples in their place.
// `b` is the engine that hears them, for the caller to check its read-outs.
template <class Engine, class Params>
void expectNonFiniteInputReadAsSilence(const Params& p, Engine& b) {
    const int frames = 20000;
    Channels clean = noise(2, frames, 0.3f, 8);
    clean[0][1000] = 0.0f;
    clean[1][2000] = 0.0f;
    Channels dirty = clean;
    dirty[0][1000] = std::numeric_limits<float>::quiet_NaN();
    dirty[1][2000] = std::numeric_limits<float>::infinity();
    Engine a;
    a.prepare(48000.0f);
    b.prepare(48000.0f);
    EXPECT_EQ(run(a, p, clean), run(b, p, dirty));
}

// With settings that hold still, how the host splits the audio into blocks changes nothing:
// 512-frame blocks give the samples a frame at a time gives, bit for bit (a frame at a time runs
// each stage in the plainest order, every read after every earlier write).
template <class Engine, class Params>
void expectBlockSizeChangesNothing(const Params& p, float rate, int frames) {
    const Channels in = noise(2, frames, 0.3f, 11);
    Engine whole, single;
    whole.prepare(rate);
    single.prepare(rate);
    EXPECT_EQ(run(whole, p, in, 512), run(single, p, in, 1));
}

} // namespace spacetest
