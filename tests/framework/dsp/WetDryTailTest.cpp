#include "framework/dsp/WetDryTail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The tail's wiring written with the stage objects themselves, one sample and one channel at a
// time, on the coefficients and states of a prepared tail.
struct ScalarTail {
    orv::WetDryTail s;

    float tick(int c, float wet, float dry, float mix, float k, bool bypassed = false) {
        if (bypassed) { // the wet path holds, the aligner advances, the raw input is the dry
            s.dry[c].tick(dry);
            return (wet - dry) * mix + dry;
        }
        if (s.config.inputBeforeTube) wet = s.input[c].process(wet, k);
        auto [s0, s1] = s.halfband[c].up(wet);
        float w = s.dc[c].process(s.halfband[c].down(s.tube.process(s0), s.tube.process(s1)));
        if (s.config.output.on) w = s.cond[c].process(w, k);
        const float d = s.dry[c].tick(dry);
        return (w - d) * mix + d;
    }
};

constexpr orv::WetDryTail::Tube kTube{16.0f, 0.85f, 0.08f, 0.07984862f, 1.0056964f};

} // namespace

// The lanes give bit for bit what the stage objects give one by one, for each wiring (output
// conditioning only, none, input and output, input run by the tail before the tube), mono and
// stereo, with and without the roll-offs (on only at high rates), across calls of different
// lengths and saturation gains (per call or per sample), with runs of bypassed samples; a reset
// tail renders as a fresh one.
TEST(WetDryTail, LanesMatchTheStageObjects) {
    const orv::WetDryTail::Config configs[] = {
        {kTube, {}, {true, 70.0, 40000.0}},
        {{20.0f, 0.8f, 0.03f, 0.029992001f, 1.0008005f}, {}, {}},
        {{12.0f, 0.9f, 0.07f, 0.069898538f, 1.0043607f},
         {true, 80.0, 35000.0},
         {true, 70.0, 28000.0}},
        {{14.0f, 0.85f, 0.06f, 0.059936073f, 1.0032064f},
         {true, 80.0, 40000.0},
         {true, 70.0, 40000.0},
         true},
    };
    const int lengths[] = {1, orv::WetDryTail::kMaxFrames, 17, 63, 40};
    const float condGains[] = {0.3f, 0.0f, 0.55f, 1e-7f, 0.05f};
    for (const auto& config : configs)
        for (double rate : {48000.0, 192000.0})
            for (int channels : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << config.tube.drive << " " << rate << " " << channels);
                orv::WetDryTail tail;
                tail.prepare(config, rate);
                ScalarTail ref{tail};
                std::mt19937 rng(5);
                std::normal_distribution<float> noise(0.0f, 0.4f);
                int mismatches = 0;
                for (int round = 0; round < 8; ++round) {
                    const int len = lengths[round % 5];
                    const float k = condGains[round % 5];
                    tail.setAnalog(0.2f * static_cast<float>(round % 6));
                    ref.s.setAnalog(0.2f * static_cast<float>(round % 6));
                    std::array<std::vector<float>, 2> wet, dry, out;
                    std::vector<float> mix(len);
                    for (int c = 0; c < 2; ++c) {
                        wet[c].resize(len);
                        dry[c].resize(len);
                        out[c].assign(len, 0.0f);
                        for (int i = 0; i < len; ++i)
                            wet[c][i] = noise(rng), dry[c][i] = noise(rng);
                    }
                    for (int i = 0; i < len; ++i)
                        mix[i] = static_cast<float>(i % 11) / 10.0f;
                    const std::array<const float*, 2> wp{wet[0].data(), wet[1].data()};
                    const std::array<const float*, 2> dp{dry[0].data(), dry[1].data()};
                    const std::array<float*, 2> op{out[0].data(), out[1].data()};
                    // Odd rounds give the saturation gain per sample, every fourth a bypass
                    // flag per sample too (runs of 5 live, 5 bypassed, ...).
                    const bool perSample = round % 2 == 1;
                    std::vector<float> ks(len, k);
                    std::vector<std::uint8_t> bypass(len, 0);
                    if (perSample)
                        for (int i = 0; i < len; ++i)
                            ks[i] = condGains[(round + i) % 5];
                    if (round % 4 == 3)
                        for (int i = 0; i < len; ++i)
                            bypass[i] = (i / 5) % 2;
                    if (round % 4 == 3)
                        tail.process(wp.data(), dp.data(), mix.data(), op.data(), channels, len,
                                     ks.data(), bypass.data());
                    else if (perSample)
                        tail.process(wp.data(), dp.data(), mix.data(), op.data(), channels, len,
                                     ks.data());
                    else
                        tail.process(wp.data(), dp.data(), mix.data(), op.data(), channels, len, k);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < len; ++i)
                            mismatches += !sameBits(out[c][i], ref.tick(c, wet[c][i], dry[c][i],
                                                                        mix[i], ks[i], bypass[i]));
                    if (channels == 1) { // the second channel is left alone
                        EXPECT_TRUE(std::all_of(out[1].begin(), out[1].end(),
                                                [](float v) { return v == 0.0f; }));
                    }
                }
                EXPECT_EQ(mismatches, 0);
                // Reset clears the states the tail keeps: it then renders as a freshly prepared
                // one.
                orv::WetDryTail fresh;
                fresh.prepare(config, rate);
                tail.reset();
                std::array<std::vector<float>, 2> x, y, z;
                for (int c = 0; c < 2; ++c) {
                    x[c].resize(64);
                    y[c].assign(64, 0.0f);
                    z[c].assign(64, 0.0f);
                    for (float& v : x[c])
                        v = noise(rng);
                }
                const std::vector<float> mix(64, 0.7f);
                const std::array<const float*, 2> xp{x[0].data(), x[1].data()};
                std::array<float*, 2> yp{y[0].data(), y[1].data()}, zp{z[0].data(), z[1].data()};
                for (orv::WetDryTail* t : {&tail, &fresh}) {
                    t->setAnalog(0.4f);
                    t->process(xp.data(), xp.data(), mix.data(), t == &tail ? yp.data() : zp.data(),
                               channels, 64, 0.3f);
                }
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 64; ++i)
                        mismatches += !sameBits(y[c][i], z[c][i]);
                EXPECT_EQ(mismatches, 0);
            }
}
