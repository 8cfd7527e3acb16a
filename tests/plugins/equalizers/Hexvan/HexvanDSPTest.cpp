#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "plugins/equalizers/EqualizerEngineRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace orv {
namespace {

// Flat equalizer, no compression, no analog stage, no auto gain: the engine as a wire.
HexvanParams plain() {
    HexvanParams p;
    p.main.gain[4] = 0.0f;
    p.comp = 0.0f;
    p.autoGain = 0.0f;
    return p;
}

// One engine; the plain settings unless a test changes them.
struct Engine : eqtest::EngineRun<HexvanDSP, HexvanParams> {
    explicit Engine(double rate = 48000.0) : EngineRun(rate) { p = plain(); }
};

// Two channels of Gaussian noise, `frames` samples each, from the seeded generator.
std::array<std::vector<float>, 2> gaussianNoise(unsigned seed, float sigma, int frames) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, sigma);
    std::array<std::vector<float>, 2> x;
    for (auto& ch : x)
        for (int i = 0; i < frames; ++i)
            ch.push_back(g(rng));
    return x;
}

TEST(HexvanEngine, FlatSettingsAreTheHalfbandPairAndDcBlocker) {
    Engine e;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x[2];
    for (auto& ch : x)
        for (int i = 0; i < 4800; ++i)
            ch.push_back(u(rng));
    const auto out = e.run(
        0.1, [&](int c, long i) { return x[c][static_cast<size_t>(i)]; }, 2, 37);
    for (int c = 0; c < 2; ++c) {
        HalfbandOversampler2x hb;
        DcBlocker dc;
        dc.set(3.0f, 48000.0f);
        for (size_t i = 0; i < x[c].size(); ++i) {
            const auto [s0, s1] = hb.up(x[c][i]);
            ASSERT_EQ(out[c][i], dc.process(hb.down(s0, s1))) << c << " " << i;
        }
    }
    EXPECT_EQ(e.dsp.gainReductionDb(), 0.0f);
    EXPECT_EQ(e.dsp.compensationDbValue(), 0.0f);
}

// Static curve: threshold -6 - 2.4 COMP, ratio 1.5 + 0.25 COMP, 10 dB soft knee, level read at
// a sine's peak.
TEST(HexvanEngine, CompressorStaticCurve) {
    struct Case {
        float comp;
        double overDb; // sine peak above the threshold
    };
    for (const Case c :
         {Case{10, 20}, Case{10, 2}, Case{3, 2}, Case{3, -3}, Case{3, -6}, Case{5, 8}}) {
        Engine e;
        e.p.comp = c.comp;
        const double threshold = -6.0 - 2.4 * c.comp;
        const double slope = 1.0 - 1.0 / (1.5 + 0.25 * c.comp);
        double expect = 0.0;
        if (c.overDb >= -5.0 && c.overDb <= 5.0)
            expect = -slope * std::pow(c.overDb + 5.0, 2.0) / 20.0;
        else if (c.overDb > 5.0)
            expect = -slope * c.overDb;
        e.run(2.5, e.sine(threshold + c.overDb, 1000.0));
        EXPECT_NEAR(e.dsp.gainReductionDb(), expect, 0.1) << c.comp << " " << c.overDb;
    }
}

TEST(HexvanEngine, ReleaseIsShortAfterPeaksAndLongAfterSustainedCompression) {
    auto afterBurst = [](double burstSeconds) {
        Engine e;
        e.p.comp = 10.0f;
        const auto tone = e.sine(-10.0, 1000.0); // 20 dB over the -30 dB threshold
        e.run(burstSeconds, tone);
        e.run(0.3, [](int, long) { return 0.0; });
        return e.dsp.gainReductionDb();
    };
    // Sustained: the slow stage holds 15 dB and releases with 1.2 s.
    EXPECT_NEAR(afterBurst(3.0), -15.0 * std::exp(-0.3 / 1.2), 0.6);
    // A 50 ms burst barely moves the slow stage: what remains after 0.3 s is small.
    EXPECT_GT(afterBurst(0.05), -2.5);
}

TEST(HexvanEngine, CompOffSettlesToExactlyZeroAndTheNeedleRests) {
    Engine e;
    e.p.comp = 8.0f;
    e.run(0.2, e.sine(-3.0, 500.0));
    EXPECT_LT(e.dsp.gainReductionDb(), -3.0f);
    EXPECT_LT(e.dsp.needlePosition(), 0.9f);
    // The slow stage lets go with 1.2 s; below 1e-4 dB everything snaps to 0.
    e.p.comp = 0.0f;
    e.run(14.0, e.sine(-3.0, 500.0), 1, 4096);
    EXPECT_EQ(e.dsp.gainReductionDb(), 0.0f);
    EXPECT_NEAR(e.dsp.needlePosition(), 1.0f, 1e-3);
}

TEST(HexvanEngine, MixZeroBypassesCompressorAndAnalogButStillMeters) {
    Engine wire;
    Engine e;
    e.p.comp = 10.0f;
    e.p.analog = 100.0f;
    e.p.mix = 0.0f;
    const auto tone = e.sine(-2.0, 440.0);
    const auto a = wire.run(0.5, tone);
    const auto b = e.run(0.5, tone);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_LT(e.dsp.gainReductionDb(), -10.0f);
    EXPECT_LT(e.dsp.needlePosition(), 0.5f);
}

// M/S: channel 0 carries (L + R) / 2 through the main set, channel 1 (L - R) / 2 through the side
// set. A side-only LOW MID boost lifts an out-of-phase tone by its gain and leaves an in-phase one
// alone; in L/R the side set does nothing.
TEST(HexvanEngine, MidSideMatrix) {
    struct Case {
        int mode;
        double sign1;
        double expectDb;
    };
    for (const Case c :
         {Case{1, 1.0, 0.0}, Case{1, -1.0, 8.0}, Case{0, -1.0, 0.0}, Case{0, 1.0, 0.0}}) {
        Engine e;
        e.p.mode = c.mode;
        e.p.side.gain[1] = 8.0f; // LOW MID at 400 Hz
        const auto out = e.run(0.5, e.sine(-20.0, 400.0, c.sign1));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(eqtest::toneDb(out[ch], 400.0, 48000.0, 0.1, -20.0), c.expectDb, 0.05)
                << c.mode << " " << c.sign1 << " " << ch;
    }
}

// Mono in M/S: no matrix, the main set filters, and the side set still weighs one tenth in the
// compensation.
TEST(HexvanEngine, MonoMidSideUsesTheMainSetAndWeighsTheSideSet) {
    Engine e;
    e.p.mode = 1;
    e.p.autoGain = 1.0f;
    e.p.side.gain[1] = 8.0f;
    const auto out = e.run(0.3, e.sine(-20.0, 400.0), 1);
    const double sideAlone = e.dsp.compensationDb(e.dsp.set(1), nullptr);
    const double expectComp =
        -10.0 * std::log10((1.0 + 0.1 * std::pow(10.0, -sideAlone / 10.0)) / 1.1);
    EXPECT_NEAR(e.dsp.compensationDbValue(), expectComp, 1e-5);
    // The main set is flat, so the tone only carries the compensation.
    EXPECT_NEAR(eqtest::toneDb(out[0], 400.0, 48000.0, 0.1, -20.0), expectComp, 0.05);
}

// After reset the engine behaves as freshly prepared: no gain ramps, no stale state.
TEST(HexvanEngine, ResetStartsWithoutRamps) {
    Engine used;
    used.p.main.gain[0] = 12.0f;
    used.p.comp = 9.0f;
    used.p.analog = 70.0f;
    used.run(0.3, used.sine(-4.0, 100.0));
    used.dsp.reset();
    used.n = 0;

    Engine fresh;
    for (auto* e : {&used, &fresh}) {
        e->p = plain();
        e->p.main.gain[1] = -10.0f;
        e->p.main.hpf = 2;
        e->p.voice = 0;
        e->p.analog = 40.0f;
        e->p.comp = 4.0f;
        e->p.autoGain = 1.0f;
    }
    const auto tone = fresh.sine(-6.0, 700.0);
    const auto a = used.run(0.2, tone);
    const auto b = fresh.run(0.2, tone);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
}

// The "Brit" stage's 60 kHz low-pass exists only when 0.4 x internal rate is above 60 kHz.
TEST(HexvanEngine, TopLowPassOnlyAboveSeventyFiveKilohertz) {
    for (double rate : {72000.0, 75000.0, 96000.0}) {
        const double hz = rate * 0.4;
        auto level = [&](float analog) {
            Engine e(rate);
            e.p.voice = 0;
            e.p.analog = analog;
            const auto out = e.run(0.2, e.sine(-40.0, hz));
            return eqtest::toneDb(out[0], hz, rate, 0.05, -40.0);
        };
        const double r = 2.0 * rate;
        double expect = 0.0;
        if (0.4 * r > 60000.0) {
            const double ratio =
                std::tan(std::numbers::pi * hz / r) / std::tan(std::numbers::pi * 60000.0 / r);
            expect = -10.0 * std::log10(1.0 + ratio * ratio);
        }
        EXPECT_NEAR(level(100.0f) - level(0.0f), expect, 0.05) << rate;
    }
}

TEST(HexvanEngine, NonFiniteInputDoesNotPoisonTheState) {
    Engine e;
    e.p.comp = 6.0f;
    e.p.analog = 50.0f;
    e.p.autoGain = 1.0f;
    e.p.main.gain[2] = 6.0f;
    const auto tone = e.sine(-6.0, 1000.0);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    const auto out = e.run(0.5, [&](int c, long i) {
        return i == 2000 || i == 2001 ? static_cast<double>(bad[c]) : tone(c, i);
    });
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(e.dsp.gainReductionDb()));
    EXPECT_TRUE(std::isfinite(e.dsp.makeupDb()));
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// AUTO GAIN on makes up the compressor's reduction against the equalized signal; switched off,
// the make-up glides back to 0 dB and OUTPUT applies.
TEST(HexvanEngine, AutoGainMakesUpAndOutputTakesOverWhenOff) {
    Engine e;
    e.p.comp = 10.0f;
    e.p.autoGain = 1.0f;
    e.run(6.0, e.sine(-10.0, 1000.0), 2, 4096);
    const float gr = e.dsp.gainReductionDb();
    EXPECT_LT(gr, -10.0f);
    EXPECT_NEAR(e.dsp.makeupDb(), -gr, 0.2);

    e.p.autoGain = 0.0f;
    e.p.output = 6.0f;
    const auto out = e.run(1.5, e.sine(-10.0, 1000.0), 2, 4096);
    EXPECT_NEAR(e.dsp.makeupDb(), 0.0f, 1e-3);
    EXPECT_NEAR(eqtest::toneDb(out[0], 1000.0, 48000.0, 0.1, -10.0), e.dsp.gainReductionDb() + 6.0,
                0.1);
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// In L/R without the linked stages (COMP 0, AUTO GAIN off) each channel of a stereo run is what a
// mono run of that channel gives: the two channels' chains never mix.
TEST(HexvanEngine, StereoChannelsRunTheirOwnChains) {
    auto settings = [](Engine& e) {
        e.p.main.hpf = 3;
        for (int b = 0; b < 5; ++b)
            e.p.main.gain[b] = 3.0f * (b - 2);
        e.p.analog = 30.0f;
        e.p.voice = 0;
    };
    Engine stereo;
    settings(stereo);
    const auto x = gaussianNoise(3, 0.2f, 9600);
    auto gen = [&](int c, long i) { return x[c][static_cast<size_t>(i)]; };
    const auto both = stereo.run(0.2, gen);
    for (int c = 0; c < 2; ++c) {
        Engine mono;
        settings(mono);
        const auto one = mono.run(
            0.2, [&](int, long i) { return gen(c, i); }, 1);
        EXPECT_EQ(both[c], one[0]) << c;
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Every band, M/S or L/R, COMP 8, ANALOG 60 with the given VOICE, AUTO GAIN on.
void setBusiest(HexvanParams& p, int mode, int voice) {
    p.mode = mode;
    p.voice = voice;
    p.comp = 8.0f;
    p.analog = 60.0f;
    p.autoGain = 1.0f;
    for (EqSet* s : {&p.main, &p.side}) {
        s->hpf = 2;
        const float gains[5] = {4.0f, -3.0f, 2.5f, 3.0f, 6.0f};
        for (int b = 0; b < 5; ++b)
            s->gain[b] = gains[b];
    }
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& v) {
    std::vector<std::uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
    return b;
}

struct BlockCase {
    int mode;
    int voice;
    int channels;
};
constexpr BlockCase kBlockCases[] = {{1, 1, 2}, {0, 0, 2}, {1, 0, 1}};

// Where a run starts and what moves after its first 0.1 s: every band, with most controls moved
// and a high-pass switched off whose sections drain; or one band alone (the equalizer's one-section
// path), whose gain glides and settles inside a long block.
struct Scene {
    void (*start)(HexvanParams&, int mode, int voice);
    void (*move)(HexvanParams&);
};
constexpr Scene kScenes[] = {
    {setBusiest,
     [](HexvanParams& p) {
         p.main.hpf = p.side.hpf = 0;
         p.main.gain[1] = 5.0f;
         p.side.gain[4] = -2.0f;
         p.comp = 3.0f;
         p.mix = 70.0f;
         p.autoGain = 0.0f;
         p.output = -4.0f;
     }},
    {[](HexvanParams& p, int mode, int voice) {
         p.mode = mode;
         p.voice = voice;
         p.autoGain = 1.0f;
         p.main.gain[2] = 6.0f;
     },
     [](HexvanParams& p) { p.main.gain[2] = 2.0f; }},
};

// The engine works in 32-frame chunks, so hosts whose blocks are whole numbers of chunks get the
// same bits however long the blocks are: through moving controls and redesigns while band gains
// glide. Blocks of one chunk are the reference.
TEST(HexvanEngine, BlocksOfWholeChunksGiveTheSameBits) {
    const auto x = gaussianNoise(11, 0.25f, 24000);
    auto gen = [&](int c, long i) { return x[c][static_cast<size_t>(i)]; };
    for (const Scene& scene : kScenes)
        for (const BlockCase c : kBlockCases) {
            std::array<std::vector<float>, 2> reference;
            for (int block : {32, 96, 512, 1024, 2048}) {
                Engine e;
                scene.start(e.p, c.mode, c.voice);
                auto out = e.run(0.1, gen, c.channels, block);
                scene.move(e.p);
                const auto later = e.run(0.4, gen, c.channels, block);
                for (int ch = 0; ch < c.channels; ++ch) {
                    out[ch].insert(out[ch].end(), later[ch].begin(), later[ch].end());
                    if (block == 32)
                        reference[ch] = out[ch];
                    else
                        EXPECT_EQ(bitsOf(out[ch]), bitsOf(reference[ch]))
                            << (&scene - kScenes) << " " << c.mode << " " << c.voice << " "
                            << c.channels << " " << block << " " << ch;
                }
            }
        }
}

// With the controls at rest every stage runs sample by sample whatever the host's block length,
// so blocks that end inside a chunk, or are shorter than the stages' own steps, give the bits of
// blocks of one chunk.
TEST(HexvanEngine, BlocksOfAnyLengthGiveTheSameBitsWhileControlsRest) {
    const auto x = gaussianNoise(5, 0.25f, 9600);
    auto gen = [&](int c, long i) { return x[c][static_cast<size_t>(i)]; };
    for (const BlockCase c : kBlockCases) {
        std::array<std::vector<float>, 2> reference;
        for (int block : {32, 1, 2, 5, 17, 33, 100, 333, 700}) {
            Engine e;
            setBusiest(e.p, c.mode, c.voice);
            const auto out = e.run(0.2, gen, c.channels, block);
            for (int ch = 0; ch < c.channels; ++ch) {
                if (block == 32)
                    reference[ch] = out[ch];
                else
                    EXPECT_EQ(bitsOf(out[ch]), bitsOf(reference[ch]))
                        << c.mode << " " << c.voice << " " << c.channels << " " << block << " "
                        << ch;
            }
        }
    }
}

} // namespace
} // namespace orv
