#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "plugins/equalizers/EqualizerEngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace orv {
namespace {

constexpr int kDelay = ValvoraDSP::kLatency;

using Engine = eqtest::EngineRun<ValvoraDSP, ValvoraParams>;

std::vector<float> noise(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(count));
    for (float& v : x)
        v = u(rng);
    return x;
}

// The input delayed by exactly 96 samples.
void expectDelayed(const std::vector<float>& x, const std::vector<float>& y, size_t from = 0) {
    for (size_t i = std::max<size_t>(from, kDelay); i < y.size(); ++i)
        ASSERT_EQ(y[i], x[i - kDelay]) << i;
    for (size_t i = from; i < kDelay && i < y.size(); ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
}

TEST(ValvoraEngine, NothingActiveIsThePlainDelay) {
    Engine e; // "Default": every knob at 0, no cut, ANALOG 0, AUTO GAIN off
    const auto x = noise(4800, 1);
    const auto out = e.run(
        0.1, [&](int, long i) { return x[static_cast<size_t>(i)]; }, 2, 77);
    expectDelayed(x, out[0]);
    expectDelayed(x, out[1]);
}

// The IN switches glide their sections' gains to 0, the sections turn into exact identities and
// the wet fade closes: the output becomes the plain delay again.
TEST(ValvoraEngine, SwitchingOutGlidesToTheExactDelay) {
    for (int which = 0; which < 3; ++which) {
        Engine e;
        e.p.lowBoost = 6.0f;
        e.p.midDip = 4.0f;
        e.p.lowCut = 3;
        const auto x = noise(96000, 2);
        auto gen = [&](int, long i) { return x[static_cast<size_t>(i % 96000)]; };
        e.run(0.3, gen, 1);
        e.p.programIn = 0.0f;
        e.p.midIn = 0.0f;
        if (which == 0) e.p.filterIn = 0.0f;
        if (which == 1) e.p.lowCut = 0;
        if (which == 2) {
            e.p.filterIn = 0.0f;
            e.p.lowCut = 0;
        }
        e.run(1.0, gen, 1);
        EXPECT_EQ(e.dsp.wetMixValue(), 0.0f) << which;
        for (int k = 0; k < ValvoraDSP::kEqSections; ++k)
            EXPECT_EQ(e.dsp.eqSections()[k].b0, 1.0) << which << " " << k;
        const long at = e.n;
        const auto out = e.run(0.05, gen, 1);
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(out[0][i],
                      x[static_cast<size_t>((at + static_cast<long>(i) - kDelay) % 96000)]);
    }
}

// With every knob at 0 the wet path cannot reach the output. When ANALOG opens the wet fade again
// (too little to reach the tube), the wet signal is the input through the oversampler as if it
// had run all along: an oversampler of the test's own, run on the whole input, gives it. Rests of
// a few chunks and rests longer than the oversampler's memory.
TEST(ValvoraEngine, WetPathAfterARestIsTheOversamplerRunAllAlong) {
    constexpr int kChunk = 32;
    constexpr int kFrames = 6 * 48000;
    ValvoraDSP dsp;
    dsp.prepare(48000.0f);
    ValvoraParams p; // "Default"
    const std::vector<float> x[2] = {noise(kFrames, 5), noise(kFrames, 6)};
    ValvoraDSP::Oversampler ref[2];
    for (auto& r : ref)
        r.design(2);
    // Chunks the wet path rests before ANALOG opens it, after a first rest of a second.
    const int rests[] = {1500, 1, 2, 5, 10, 12, 60};
    constexpr int kRests = static_cast<int>(std::size(rests));
    int rest = 0, resting = 0, open = 0;
    int checked = 0;
    for (int start = 0; start + kChunk <= kFrames; start += kChunk) {
        if (open > 0) {
            --open;
        } else if (dsp.wetMixValue() == 0.0f && ++resting > rests[rest]) {
            resting = 0;
            open = 100;
            if (++rest == kRests) break;
        }
        p.analog = open > 0 ? 0.005f : 0.0f;
        const float* in[2] = {x[0].data() + start, x[1].data() + start};
        float out[2][kChunk];
        float* outs[2] = {out[0], out[1]};
        dsp.process(in, outs, 2, kChunk, p);
        const float mix = dsp.wetMixValue();
        for (int c = 0; c < 2; ++c) {
            float up[2 * kChunk], wet[kChunk];
            ref[c].upBlock(in[c], kChunk, up);
            for (float& u : up)
                u += 0.0f; // the cuts' blend adds a zero
            ref[c].downBlock(up, kChunk, wet);
            if (mix == 0.0f) continue;
            for (int i = 0; i < kChunk; ++i) {
                const int at = start + i - kDelay;
                const float d = at >= 0 ? x[c][static_cast<size_t>(at)] : 0.0f;
                ASSERT_EQ(out[c][i], d + (wet[i] - d) * mix) << c << " " << start + i;
            }
            ++checked;
        }
    }
    EXPECT_EQ(rest, kRests);
    EXPECT_GT(checked, 0);
}

// A cut switched on is designed at once and faded in through its own mix.
TEST(ValvoraEngine, CutFadesIn) {
    Engine e;
    e.p.lowBoost = 2.0f; // keeps the wet path open
    e.run(0.2, e.sine(-20.0, 100.0), 1);
    e.p.lowCut = 10; // 2 kHz: 100 Hz falls by about 78 dB
    e.run(0.002, e.sine(-20.0, 100.0), 1);
    const float early = e.dsp.cutMixValue();
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.2f);
    e.run(0.5, e.sine(-20.0, 100.0), 1);
    EXPECT_NEAR(e.dsp.cutMixValue(), 1.0f, 1e-5);
}

TEST(ValvoraEngine, TelephoneBandLimits) {
    Engine e;
    e.p.midPeakLow = 4.0f;
    e.p.midLowFreq = 4;
    e.p.lowCut = 6;  // 500 Hz
    e.p.highCut = 2; // 3 kHz
    for (const auto& [hz, lo, hi] : {std::tuple{100.0, -80.0, -35.0}, std::tuple{1000.0, 0.0, 3.0},
                                     std::tuple{12000.0, -80.0, -30.0}}) {
        e.dsp.reset();
        const auto out = e.run(0.3, e.sine(-20.0, hz), 1);
        const double db = eqtest::toneDb(out[0], hz, 48000.0, 0.1, -20.0);
        EXPECT_GT(db, lo) << hz;
        EXPECT_LT(db, hi) << hz;
    }
}

// A sine's needle settles at its mean rectified level; silence leaves it at 0.
TEST(ValvoraEngine, NeedleFollowsTheMeanRectifiedOutput) {
    Engine e;
    e.run(1.5, e.sine(-15.0, 1000.0));
    EXPECT_NEAR(e.dsp.needlePosition(), 2.0 / std::numbers::pi * std::pow(10.0, -15.0 / 20.0),
                2e-3);
    Engine quiet;
    quiet.run(0.5, [](int, long) { return 0.0; });
    EXPECT_EQ(quiet.dsp.needlePosition(), 0.0f);
}

TEST(ValvoraEngine, AutoGainMakesUpABoostAndSilenceFreezesTheMatch) {
    Engine e;
    e.p.midPeakLow = 10.0f; // +10 dB at 500 Hz
    e.p.autoGain = 1.0f;
    e.run(5.0, e.sine(-20.0, 500.0), 2, 4096);
    EXPECT_NEAR(e.dsp.makeupDb(), -10.0f, 0.3f);
    const float held = e.dsp.makeupDb();
    e.run(
        2.0, [](int, long) { return 0.0; }, 2, 4096);
    EXPECT_NEAR(e.dsp.makeupDb(), held, 0.02f);
}

// The high cut's first-order section stays stable at every step and low host rate.
TEST(ValvoraEngine, HighCutStaysFiniteAtLowRates) {
    for (double rate : {8000.0, 11025.0, 16000.0}) {
        for (int step = 0; step < 10; ++step) {
            Engine e(rate);
            e.p.highCut = step;
            const auto out = e.run(0.1, e.sine(-6.0, 440.0), 1);
            for (float v : out[0])
                ASSERT_TRUE(std::isfinite(v)) << rate << " " << step;
            EXPECT_GT(eqtest::toneDb(out[0], 440.0, rate, 0.05, -6.0), -3.0) << rate << " " << step;
        }
    }
}

TEST(ValvoraEngine, NonFiniteInputDoesNotPoisonTheState) {
    Engine e;
    e.p.lowBoost = 5.0f;
    e.p.analog = 60.0f;
    e.p.autoGain = 1.0f;
    e.p.lowCut = 2;
    const auto tone = e.sine(-6.0, 1000.0);
    const auto out = e.run(0.3, [&](int c, long i) {
        return i == 1000 ? (c ? std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::quiet_NaN())
                         : tone(c, i);
    });
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
}

// The engine works in 32-frame chunks, so hosts whose blocks are whole numbers of chunks get the
// same bits however long the blocks are: through knobs gliding (redesigns), a cut switched off
// whose sections drain, the wet path resting and opening again, in stereo and mono; and the VU
// needle steps toward each chunk's output levels once, whatever the blocks. Blocks of one chunk
// are the reference.
TEST(ValvoraEngine, BlocksOfWholeChunksGiveTheSameBits) {
    const std::function<void(ValvoraParams&)> phases[] = {
        [](ValvoraParams& p) { // every section, both cuts, the tube, auto gain
            p.lowBoost = 5.0f;
            p.lowAtten = 3.0f;
            p.highBoost = 4.0f;
            p.highAtten = 2.0f;
            p.midPeakLow = 3.0f;
            p.midDip = 4.0f;
            p.midPeakHigh = 5.0f;
            p.lowCut = 2;
            p.highCut = 8;
            p.analog = 50.0f;
            p.autoGain = 1.0f;
        },
        [](ValvoraParams& p) { // knobs moved, the high cut off, auto gain off
            p.lowBoost = 2.0f;
            p.midDip = 7.0f;
            p.highCut = 10;
            p.analog = 20.0f;
            p.autoGain = 0.0f;
            p.output = -3.0f;
        },
        [](ValvoraParams& p) { // everything out: the wet path comes to rest
            p.programIn = 0.0f;
            p.midIn = 0.0f;
            p.filterIn = 0.0f;
            p.analog = 0.0f;
        },
        [](ValvoraParams& p) { p.analog = 30.0f; }, // and opens again
    };
    const double seconds[] = {0.1, 0.2, 0.6, 0.1};
    const std::vector<float> x[2] = {noise(48000, 7), noise(48000, 8)};
    auto gen = [&](int c, long i) { return x[c][static_cast<size_t>(i)]; };
    auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    for (int channels : {2, 1}) {
        std::array<std::vector<float>, 2> reference;
        std::vector<float> referenceNeedle;
        for (int block : {32, 96, 512, 1024, 2048}) {
            Engine e;
            std::array<std::vector<float>, 2> out;
            std::vector<float> needle; // after each phase
            for (int k = 0; k < 4; ++k) {
                phases[k](e.p);
                const auto part = e.run(seconds[k], gen, channels, block);
                for (int c = 0; c < channels; ++c)
                    out[c].insert(out[c].end(), part[c].begin(), part[c].end());
                needle.push_back(e.dsp.needlePosition());
            }
            for (int c = 0; c < channels; ++c) {
                if (block == 32)
                    reference[c] = out[c];
                else
                    EXPECT_EQ(bits(out[c]), bits(reference[c])) << channels << " " << block;
            }
            // The needle keeps its state in double within a call and in float between calls, so
            // its position departs by a few units in the last place from one block size to
            // another; a level stepped toward twice or not at all moves it by far more.
            if (block == 32)
                referenceNeedle = needle;
            else
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(needle[k], referenceNeedle[k], 1e-5f)
                        << channels << " " << block << " " << k;
        }
    }
}

// Once every smoothed value has settled (the wet fade too: each chunk takes the same step
// whatever its length, so both runs stop at the same value), a host whose blocks leave short
// chunks of 1 to 6 frames (2 to 12 oversampled samples: eight at a time, four, one by one) gets
// the bits of 32-frame blocks through the cut blend and the tube.
TEST(ValvoraEngine, ShortChunksGiveTheBitsOfWholeOnesOnceSettled) {
    const std::vector<float> x[2] = {noise(48000, 11), noise(48000, 12)};
    auto gen = [&](int c, long i) { return x[c][static_cast<size_t>(i)]; };
    auto run = [&](int block) {
        Engine e;
        e.p.lowBoost = 5.0f;
        e.p.highAtten = 2.0f;
        e.p.midDip = 4.0f;
        e.p.lowCut = 2;
        e.p.highCut = 8;
        e.p.analog = 80.0f;
        return e.run(1.0, gen, 2, block);
    };
    const auto reference = run(32);
    const size_t settled = 36000; // past 1100 chunks of the 32-frame run
    for (int block : {33, 35, 37, 38}) {
        const auto out = run(block);
        for (int c = 0; c < 2; ++c)
            for (size_t i = settled; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], reference[c][i]) << block << " " << c << " " << i;
    }
}

} // namespace
} // namespace orv
