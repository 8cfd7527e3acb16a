#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/InputGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Channels = orv::CompressorChunk::Channels;

// The input lands guarded at the chunk's offset (non-finite and huge samples read as 0), with the
// louder channel's power per sample, over a chunk of whole and partial groups of four.
TEST(CompressorInput, GuardedChunkAndLouderPower) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> left = {9.0f, 0.5f, -1e6f, nan,    -0.25f, 2.0f,
                                     3e6f, -inf, 0.0f,  1e-20f, 0.3f};
    const std::vector<float> right = {9.0f,   -0.75f, 1e6f,  0.1f,  inf,  -3.0f,
                                      -1e20f, 0.2f,   -0.0f, 1e-3f, -2e6f};
    const std::array<const float*, 2> in{left.data(), right.data()};
    constexpr int kStart = 1;
    const int len = static_cast<int>(left.size()) - kStart;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        Channels guarded{};
        std::array<float, 16> refPower{};
        orv::readCompressorInput(in.data(), kStart, channels, len, guarded, refPower.data());
        for (int i = 0; i < len; ++i) {
            double louder = 0.0;
            for (int c = 0; c < channels; ++c) {
                const float x = in[c][kStart + i];
                const double expected = std::fabs(x) <= orv::kMaxInputSample ? x : 0.0;
                EXPECT_EQ(guarded[c][i], expected) << c << " " << i;
                louder = std::max(louder, expected * expected);
            }
            EXPECT_FLOAT_EQ(refPower[i], static_cast<float>(louder)) << i;
        }
    }
}

// Each feed of the make-up: the output power from the wet channels (with or without a gain), from
// the reference power and a gain reduction, or the weighted feed with a cap; the output gains
// are scale * 10^((control + make-up) / 20), also when they overwrite the scale or the control.
TEST(CompressorInput, MakeupFeedsAndOutputGains) {
    enum Feed { kWet, kWetTimesGain, kReduced, kWeighted };
    struct Case {
        Feed feed;
        bool scaled;
        float cap;
        int aliasing; // 0 none, 1 outGain is scale, 2 outGain is control
    } const cases[] = {
        {kWet, false, std::numeric_limits<float>::infinity(), 2},
        {kWetTimesGain, true, std::numeric_limits<float>::infinity(), 0},
        {kReduced, true, std::numeric_limits<float>::infinity(), 1},
        {kWeighted, false, 3.0f, 0},
    };
    constexpr double kRate = 48000.0;
    for (const Case& k : cases)
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << k.feed << " " << channels);
            orv::LoudnessAutoGain matcher, reference;
            for (orv::LoudnessAutoGain* m : {&matcher, &reference}) {
                m->set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
                m->reset();
            }
            long at = 0;
            for (int round = 0; round < 120; ++round) {
                const int len = 1 + (round * 29) % orv::WetDryTail::kMaxFrames;
                Channels wet{};
                std::array<float, orv::WetDryTail::kMaxFrames> ref{}, gain{}, control{}, scale{},
                    out{};
                for (int i = 0; i < len; ++i, ++at) {
                    const double t = static_cast<double>(at) / kRate;
                    const float a = static_cast<float>(0.4 * (1.0 + std::sin(9.0 * t)));
                    wet[0][i] = 0.6f * a;
                    wet[1][i] = 0.3f * a;
                    ref[i] = a * a;
                    gain[i] = static_cast<float>(0.5 + 0.3 * std::cos(5.0 * t));
                    control[i] = static_cast<float>(-3.0 + std::sin(2.0 * t));
                    scale[i] = k.scaled ? gain[i] : 1.0f;
                }
                orv::CompressorMakeup m;
                m.wet = k.feed == kWet || k.feed == kWetTimesGain ? &wet : nullptr;
                m.wetGain = k.feed == kWetTimesGain ? gain.data() : nullptr;
                m.reducedBy = k.feed == kReduced ? gain.data() : nullptr;
                m.weightedBy = k.feed == kWeighted ? gain.data() : nullptr;
                m.maxMakeupDb = k.cap;
                std::array<float, orv::WetDryTail::kMaxFrames> scaleIn = scale, controlIn = control;
                m.control = control.data();
                m.scale = k.scaled ? scale.data() : nullptr;
                m.outGain = k.aliasing == 1 ? scale.data()
                                            : (k.aliasing == 2 ? control.data() : out.data());
                orv::matchCompressorLoudness(matcher, ref.data(), channels, len, true, m);

                for (int i = 0; i < len; ++i) {
                    float outPower = 0.0f;
                    for (int c = 0; c < channels; ++c) {
                        const float w = k.feed == kWetTimesGain ? wet[c][i] * gain[i] : wet[c][i];
                        outPower = std::max(outPower, w * w);
                    }
                    if (k.feed == kReduced) outPower = ref[i] * gain[i] * gain[i];
                    if (k.feed == kWeighted)
                        reference.measureWeighted(ref[i], gain[i]);
                    else
                        reference.measure(outPower, ref[i], std::sqrt(ref[i]));
                    const double makeup = std::min<double>(k.cap, reference.update(true));
                    const double expected =
                        scaleIn[i] * std::pow(10.0, (controlIn[i] + makeup) / 20.0);
                    ASSERT_NEAR(m.outGain[i], expected, 2e-6 * expected) << "sample " << at;
                }
            }
            EXPECT_EQ(matcher.makeupDb, reference.makeupDb);
            EXPECT_GT(std::fabs(reference.makeupDb), 0.5f); // the make-up moved
        }
}

} // namespace

// A control reads as still only when every one of its first len values is the value: a single
// different value (or a NaN) anywhere, in the four-at-a-time part or in the rest, says no, and
// values past len are not looked at.
TEST(CompressorInput, StillControlCheck) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 70> x;
    for (int len : {0, 1, 3, 4, 5, 8, 63, 64}) {
        x.fill(0.25f);
        x[static_cast<size_t>(len)] = 1.0f;
        EXPECT_TRUE(orv::allEqual(x.data(), len, 0.25f)) << len;
        for (int at = 0; at < len; ++at)
            for (float other : {0.5f, -0.25f, kNan}) {
                x.fill(0.25f);
                x[static_cast<size_t>(at)] = other;
                EXPECT_FALSE(orv::allEqual(x.data(), len, 0.25f)) << len << " at " << at;
            }
    }
}
