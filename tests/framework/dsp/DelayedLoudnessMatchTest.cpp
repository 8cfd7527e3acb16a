#include "framework/dsp/DelayedLoudnessMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A run of `len` frames from frame `from` on: each channel's input and wet output.
struct Frames {
    Frames(int from, int len) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < len; ++i) {
                const float t = static_cast<float>(from + i);
                x[c].push_back(0.5f * std::sin(0.05f * t * (c + 1)) + 0.01f * c);
                wet[c].push_back(0.3f * std::sin(0.031f * t + c));
            }
    }
    std::vector<float> x[2], wet[2];
};

// The sample-by-sample calls of `single` over the run give the dry samples `dry` and the gains
// `gain`, to the bit, with the output level outputDb(i) at frame i of the run; m counts frames.
template <class OutputDb>
void expectSampleCalls(orv::DelayedLoudnessMatch& single, const Frames& f,
                       const std::vector<float> (&dry)[2], const std::vector<float>& gain, int n,
                       bool autoOn, OutputDb outputDb, int& m) {
    for (size_t i = 0; i < gain.size(); ++i, ++m) {
        for (int c = 0; c < n; ++c) {
            const float d = single.delayed(c, f.x[c][i]);
            ASSERT_TRUE(sameBits(d, dry[c][i])) << "sample " << m;
            single.feed(c, d, f.wet[c][i]);
        }
        ASSERT_TRUE(sameBits(single.finish(autoOn, outputDb(i)), gain[i])) << "sample " << m;
    }
}

void expectSameWeighting(const orv::DelayedLoudnessMatch& a, const orv::DelayedLoudnessMatch& b) {
    EXPECT_EQ(std::memcmp(&a.refWeighting, &b.refWeighting, sizeof a.refWeighting), 0);
    EXPECT_EQ(std::memcmp(&a.outWeighting, &b.outWeighting, sizeof a.outWeighting), 0);
}

} // namespace

// The block form gives bit for bit what the sample-by-sample calls give, in stereo and in mono,
// with auto gain on and off, over block lengths that wrap the delay at different places; a mono
// run leaves the second channel's weighting where it was.
TEST(DelayedLoudnessMatch, BlocksMatchSampleCalls) {
    for (int n : {2, 1})
        for (bool autoOn : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << " channels, auto " << autoOn);
            orv::DelayedLoudnessMatch single, block;
            single.prepare(48000.0);
            block.prepare(48000.0);
            int m = 0;
            for (int len : {64, 1, 37, 64, 5, 64, 64, 63}) {
                const Frames f(m, len);
                std::vector<float> dry[2];
                for (int c = 0; c < n; ++c) {
                    dry[c].resize(len);
                    block.delayBlock(c, f.x[c].data(), dry[c].data(), len);
                }
                const float* refs[2] = {dry[0].data(), dry[n - 1].data()};
                const float* outs[2] = {f.wet[0].data(), f.wet[n - 1].data()};
                std::vector<float> gain(len);
                block.gains(refs, outs, n, len, autoOn, -3.0f, gain.data());
                expectSampleCalls(
                    single, f, dry, gain, n, autoOn, [](size_t) { return -3.0f; }, m);
            }
            expectSameWeighting(single, block);
        }
}

// The span form (delaySpan, then gainsPiped) gives the sample calls' bits too: spans shorter than
// a block, of whole blocks and ending in a part of one, longer than the delay, each block with
// its own output level; apply() takes each block once, in order.
TEST(DelayedLoudnessMatch, SpansMatchSampleCalls) {
    constexpr int kPart = orv::DelayedLoudnessMatch::kPipedPart;
    for (int n : {2, 1})
        for (bool autoOn : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << " channels, auto " << autoOn);
            orv::DelayedLoudnessMatch single, span;
            single.prepare(48000.0);
            span.prepare(48000.0);
            int m = 0;
            for (int len : {5 * kPart, 1, 3 * kPart + 7, kPart, 2 * kPart - 1, 16 * kPart}) {
                const Frames f(m, len);
                std::vector<float> dry[2];
                for (int c = 0; c < n; ++c) {
                    dry[c].resize(len);
                    span.delaySpan(c, f.x[c].data(), dry[c].data(), len);
                }
                std::vector<float> outputDb;
                for (int k = 0; k * kPart < len; ++k)
                    outputDb.push_back(-3.0f + 0.5f * k);
                const float* refs[2] = {dry[0].data(), dry[n - 1].data()};
                const float* outs[2] = {f.wet[0].data(), f.wet[n - 1].data()};
                std::vector<float> gain;
                span.gainsPiped(
                    refs, outs, n, len, autoOn, outputDb.data(), [](int) {},
                    [&](int from, int count, const float* g) {
                        ASSERT_EQ(from, static_cast<int>(gain.size()));
                        gain.insert(gain.end(), g, g + count);
                    });
                ASSERT_EQ(static_cast<int>(gain.size()), len);
                expectSampleCalls(
                    single, f, dry, gain, n, autoOn,
                    [&](size_t i) { return outputDb[i / static_cast<size_t>(kPart)]; }, m);
            }
            expectSameWeighting(single, span);
        }
}
