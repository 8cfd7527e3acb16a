#include "plugins/colour/Reelvo/ReelvoDSP.h"
#include "framework/dsp/CookbookBiquad.h"

#include "framework/dsp/HalfbandOversampler2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "framework/dsp/FilterResponse.h"
#include "framework/dsp/ToneFit.h"

namespace {

using orv::ReelvoDSP;
using orv::ReelvoParams;
using cd = std::complex<double>;

// One engine at a fixed rate, fed block by block; keeps what it wrote.
class Engine {
public:
    explicit Engine(double rate = 48000.0, int channels = 2) : rate(rate), channels(channels) {
        dsp.prepare(static_cast<float>(rate));
        p.noise = 0.0f; // quiet unless a test asks for hiss
    }

    // Runs `frames` frames of gen(channel, index) in blocks of `block`, appending channel 0 and 1
    // of the output to `out`.
    template <class Gen> void run(long frames, Gen gen, int block = 64) {
        std::array<std::vector<float>, 2> in{std::vector<float>(block), std::vector<float>(block)};
        std::array<std::vector<float>, 2> o{std::vector<float>(block), std::vector<float>(block)};
        const std::array<const float*, 2> ip{in[0].data(), in[1].data()};
        const std::array<float*, 2> op{o[0].data(), o[1].data()};
        for (long done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<long>(block, frames - done));
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    in[c][i] = static_cast<float>(gen(c, position + i));
            dsp.process(ip.data(), op.data(), channels, n, p);
            for (int c = 0; c < channels; ++c)
                out[c].insert(out[c].end(), o[c].begin(), o[c].begin() + n);
            position += n;
            done += n;
        }
    }

    auto sine(double amp, double f) const {
        const double w = 2 * std::numbers::pi * f / rate;
        return [amp, w](int, long n) { return amp * std::sin(w * static_cast<double>(n)); };
    }

    double rate;
    int channels;
    ReelvoDSP dsp;
    ReelvoParams p;
    long position = 0;
    std::array<std::vector<double>, 2> out;
};

cd biquadAt(const orv::Biquad& q, double f, double rate) {
    return orv::test::biquadResponse(q, 2 * std::numbers::pi * f / rate);
}

// Trapezoidal one-pole low-pass: G (1 + z^-1) / (1 - (1 - 2G) z^-1), G = g / (1 + g).
cd onePoleAt(double fc, double f, double rate) {
    const double g = std::tan(std::numbers::pi * fc / rate), G = g / (1 + g);
    const cd zInv = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    return G * (1.0 + zInv) / (1.0 - (1.0 - 2 * G) * zInv);
}

TEST(ReelvoDSP, QuietSinesFollowThePlaybackChain) {
    // Studio at 15 ips, "Norm" bias, HEAD BUMP 10, REPRO LF +3, REPRO HF 0 (a 6 dB lift above
    // 7 kHz), REC LEVEL 5 (unity in, +1.5 dB at 2.4 kHz), "+9", no wow, no noise, MIX 100 %.
    for (double f : {30.0, 62.0, 142.6, 400.0, 1000.0, 2400.0}) {
        Engine e(48000.0, 1);
        e.p = {5.0f, 1, 0, 0.0f, 0.0f, 1, 10.0f, 2, 3.0f, 0.0f, 100.0f, 0.0f, 0.0f};
        const double amp = 0.002;
        e.run(36000, e.sine(amp, f));
        const ReelvoDSP& d = e.dsp;
        const double r2 = 96000.0;

        // Pre- and de-emphasis cancel; the core and the saturations are linear at this level.
        const double lowCutHz = 18.0 * (0.65 + 0.35 * 15.0 / 15.0);
        cd h =
            biquadAt(orv::cookbook::highPass(lowCutHz, 0.6, r2), f, r2) *
            biquadAt(orv::cookbook::lowPass(18000.0 * 1.2, 0.62, r2), f, r2) *
            biquadAt(orv::cookbook::lowPass(std::min(0.45 * r2, 1.6 * 21600.0), 0.55, r2), f, r2);
        for (const orv::BiquadPair<>* q :
             {&d.bumpPeak, &d.bumpDip, &d.reproLfShelf, &d.reproHfShelf, &d.presence, &d.recPeak})
            h *= biquadAt(q->coefs(), f, r2);
        h *= orv::test::dcBlockerResponse(7.0, f, r2) * onePoleAt(30000.0, f, r2) *
             orv::test::dcBlockerResponse(5.0, f, 48000.0) *
             orv::test::halfbandPairResponse(f, 48000.0);

        // Measure over the last 0.25 s (whole cycles of every test frequency).
        const long n = 12000;
        std::vector<double> y(e.out[0].end() - n, e.out[0].end());
        const double gain = std::abs(orv::test::toneOf(y, f / 48000.0)) / amp;
        EXPECT_NEAR(orv::test::toDb(gain), orv::test::toDb(std::abs(h)), 0.05) << f << " Hz";
    }
    // The sections the chain was checked against are the ones the settings ask for.
    Engine e(48000.0, 1);
    e.p = {5.0f, 1, 0, 0.0f, 0.0f, 1, 10.0f, 2, 3.0f, 0.0f, 100.0f, 0.0f, 0.0f};
    e.run(64, e.sine(0.0, 1.0));
    EXPECT_NEAR(orv::test::toDb(orv::test::biquadMag(e.dsp.bumpPeak.coefs(), 62.0, 96000.0)), 7.0,
                1e-4);
    EXPECT_NEAR(orv::test::toDb(orv::test::biquadMag(e.dsp.reproLfShelf.coefs(), 1.0, 96000.0)),
                3.0, 0.01);
    EXPECT_NEAR(orv::test::toDb(orv::test::biquadMag(e.dsp.reproHfShelf.coefs(), 40000.0, 96000.0)),
                6.0, 0.2);
    EXPECT_NEAR(orv::test::toDb(orv::test::biquadMag(e.dsp.recPeak.coefs(), 2400.0, 96000.0)), 1.5,
                1e-4);
    EXPECT_NEAR(orv::test::toDb(orv::test::biquadMag(e.dsp.presence.coefs(), 1200.0, 96000.0)), 1.6,
                1e-4);
}

TEST(ReelvoDSP, TapeLevelNeedleReadsTheRecordLevel) {
    // A sine at -15 dBFS RMS reads 0 dB at REC LEVEL 5; REC LEVEL 0 records 12 dB lower; in
    // stereo and in mono, whose needle steps in a loop of its own.
    struct Case {
        float rec;
        double expectedDb;
        int channels;
    };
    for (const Case& t : {Case{5.0f, 0.0, 2}, Case{0.0f, -12.0, 2}, Case{5.0f, 0.0, 1}}) {
        Engine e(48000.0, t.channels);
        e.p.rec = t.rec;
        e.run(2 * 48000 + 24000, e.sine(std::pow(10.0, -15.0 / 20.0) * std::sqrt(2.0), 1000.0),
              512);
        EXPECT_NEAR(20 * std::log10(e.dsp.needle.pos), t.expectedDb, 0.05)
            << t.rec << " " << t.channels;
    }
}

TEST(ReelvoDSP, TapeLevelNeedleStepsOnTheRecordLevelAtTheEndOfEachFrame) {
    // Run a frame at a time, the needle takes each frame the record level's average as it stands
    // after the frame's second oversampled sample (the engine's average once the frame is done),
    // +15 dB; here the needle (13.5 rad/s, damping 0.81) steps in double on those averages. The
    // tone reaches the average from silence after the tape's delay (about 13 ms), and there the
    // average about doubles from a frame's first sample to its second, so a needle fed one sample
    // early reads apart. In stereo and in mono, whose needle steps in a loop of its own.
    const double rate = 48000.0, dt = 1.0 / rate, gain = std::pow(10.0, 15.0 / 20.0);
    const double omega = 13.5, spring = omega * omega, damping = 2.0 * 0.81 * omega;
    for (const int channels : {2, 1}) {
        Engine e(rate, channels);
        const auto tone = e.sine(0.5, 1000.0);
        double pos = 0.0, vel = 0.0;
        for (int k = 0; k < 1600; ++k) {
            e.run(1, tone, 1);
            const double target = std::sqrt(static_cast<double>(e.dsp.levelMs)) * gain;
            vel += ((target - pos) * spring - damping * vel) * dt;
            pos += vel * dt;
        }
        ASSERT_GT(pos, 0.0);
        EXPECT_NEAR(e.dsp.needle.pos, pos, 1e-5 * pos) << channels << " channels";
    }
}

TEST(ReelvoDSP, MixZeroIsTheSameDryPathForEveryTapeSetting) {
    auto render = [](const ReelvoParams& p) {
        Engine e;
        e.p = p;
        e.run(9600, [](int c, long n) {
            return 0.3 * std::sin(0.05 * n + c) + 0.1 * std::sin(0.71 * n);
        });
        return e.out;
    };
    ReelvoParams base;
    base.mix = 0.0f;
    base.rec = 3.0f;
    const auto reference = render(base);
    EXPECT_GT(*std::max_element(reference[0].begin(), reference[0].end()), 0.1);
    for (auto change : std::vector<void (*)(ReelvoParams&)>{
             [](ReelvoParams& p) { p.machine = 2, p.speed = 0; },
             [](ReelvoParams& p) { p.bias = 2, p.bump = 10, p.cal = 2; },
             [](ReelvoParams& p) { p.wow = 10, p.noise = 10; },
             [](ReelvoParams& p) { p.reproLf = 4, p.reproHf = -8; }}) {
        ReelvoParams p = base;
        change(p);
        const auto out = render(p);
        EXPECT_EQ(out[0], reference[0]);
        EXPECT_EQ(out[1], reference[1]);
    }
}

TEST(ReelvoDSP, ShortBlocksGiveTheSameOutputAsLongOnes) {
    // With the controls held, the chunks a block is cut into do not change the output: runs of
    // every length through the playback path, including runs shorter than the path's depth.
    auto render = [](int block) {
        Engine e;
        e.p.rec = 8.0f;
        e.p.bump = 7.0f;
        e.run(
            2400,
            [](int c, long n) { return 0.4 * std::sin(0.031 * n + c) + 0.2 * std::sin(0.9 * n); },
            block);
        return e.out;
    };
    const auto reference = render(512);
    for (int block : {1, 3, 5, 6, 7, 37}) {
        const auto out = render(block);
        EXPECT_EQ(out[0], reference[0]) << block;
        EXPECT_EQ(out[1], reference[1]) << block;
    }
}

TEST(ReelvoDSP, ChunksRunTogetherOnlyWhileTheControlsRest) {
    // After a move of a smoothed control its value glides chunk by chunk, then rests; blocks of
    // whole chunks give the bits of blocks of one chunk each, through the glide and after it (a
    // block's last part short of a chunk would be a chunk of its own).
    const std::pair<const char*, float ReelvoParams::*> moves[] = {
        {"rec", &ReelvoParams::rec},     {"wow", &ReelvoParams::wow},
        {"noise", &ReelvoParams::noise}, {"bump", &ReelvoParams::bump},
        {"mix", &ReelvoParams::mix},     {"level", &ReelvoParams::levelOut},
    };
    for (const auto& [name, control] : moves) {
        auto render = [control = control](int block) {
            Engine e;
            auto gen = [](int c, long n) { return 0.3 * std::sin(0.027 * n + c); };
            e.run(1000, gen, block);
            e.p.*control = e.p.*control == 2.0f ? 7.0f : 2.0f;
            e.run(10000, gen, block);
            return e.out;
        };
        const auto reference = render(orv::Oversampled2x::kChunkFrames);
        for (int block : {512, 96}) {
            const auto out = render(block);
            EXPECT_EQ(out[0], reference[0]) << name << " " << block;
            EXPECT_EQ(out[1], reference[1]) << name << " " << block;
        }
    }
}

struct EventCounts {
    int dropouts = 0;
    std::array<int, 2> crackles{};
};

TEST(ReelvoDSP, DropoutsAndCracklesComeOnlyAboveWowThreeAtTheirRates) {
    // One frame is two oversampled samples; a dropout start sets a countdown of at least 40 ms,
    // and a new crackle replaces a decaying value by one of at least -40 dB.
    auto count = [](float wow, double seconds) {
        Engine e(8000.0);
        e.p.wow = wow;
        EventCounts n;
        std::array<float, 2> last{};
        for (long i = 0; i < static_cast<long>(seconds * 8000); ++i) {
            const int before = e.dsp.dropoutCountdown;
            e.run(
                1, [](int, long) { return 0.0; }, 1);
            if (e.dsp.dropoutCountdown > before) ++n.dropouts;
            for (int c = 0; c < 2; ++c) {
                const float v = std::fabs(e.dsp.crackle[c]);
                if (v > last[c] + 1e-7f) ++n.crackles[c];
                last[c] = v;
            }
        }
        return n;
    };
    const EventCounts none = count(3.0f, 5.0);
    EXPECT_EQ(none.dropouts, 0);
    EXPECT_EQ(none.crackles[0] + none.crackles[1], 0);

    // WOW & FLUTTER 10: 0.45 dropout starts per second while none runs (each lasts 40 to 150 ms),
    // 7 crackles per second in each channel.
    const double seconds = 60.0;
    const EventCounts full = count(10.0f, seconds);
    const double expectedDropouts = 0.45 * seconds * (1.0 - 0.45 * 0.095);
    EXPECT_NEAR(full.dropouts, expectedDropouts, 0.4 * expectedDropouts);
    const double expectedCrackles = 2 * 7.0 * seconds;
    EXPECT_NEAR(full.crackles[0] + full.crackles[1], expectedCrackles, 0.2 * expectedCrackles);
    EXPECT_GT(std::min(full.crackles[0], full.crackles[1]), 0.6 * 7.0 * seconds);
}

TEST(ReelvoDSP, ADropoutUnderWayRecoversWithoutWow) {
    // A dropout that WOW & FLUTTER 0 finds under way glides back to unity, each oversampled
    // sample by (1 - gain) times the glide's coefficient, and takes the wet signal down with it:
    // at MIX 100 the output starts at about the dropout's depth below that of an engine without
    // it.
    for (int channels : {1, 2}) {
        Engine dropped(48000.0, channels), clean(48000.0, channels);
        const auto tone = dropped.sine(0.3, 500.0);
        dropped.run(2048, tone);
        clean.run(2048, tone);
        float gain = 0.25f;
        dropped.dsp.dropoutGain = gain;
        dropped.dsp.dropoutTarget = 1.0f;
        dropped.run(512, tone);
        clean.run(512, tone);
        const float coef = dropped.dsp.dropoutCoef;
        for (int i = 0; i < 2 * 512; ++i)
            gain += (1.0f - gain) * coef;
        EXPECT_EQ(dropped.dsp.dropoutGain, gain) << channels;
        EXPECT_LT(gain, 1.0f);
        for (int c = 0; c < channels; ++c) {
            // The first 2 ms: the gain is still below 0.4.
            double low = 0.0, full = 0.0;
            for (int i = 2048; i < 2048 + 96; ++i) {
                low += dropped.out[c][i] * dropped.out[c][i];
                full += clean.out[c][i] * clean.out[c][i];
            }
            EXPECT_LT(std::sqrt(low / full), 0.5) << channels << " channel " << c;
        }
    }
}

// The minimal-standard generator, as the engine draws from it.
struct MinStd {
    std::uint64_t s = 12345;
    float next() {
        s = (48271 * s) % 2147483647;
        return static_cast<float>(s) * 4.656612873077393e-10f;
    }
};

TEST(ReelvoDSP, RandomDrawsComeInTheirOrderAndContinueAcrossResets) {
    // Per oversampled sample: the drift, then per channel three hiss draws (no dropouts or
    // crackles at WOW & FLUTTER 0). The drift follows only every (1 + 3 channels)-th draw, or
    // every draw without hiss. Each channel's three draws, summed, go through its own hiss
    // filters: the high-pass's output taken away, then the low-pass.
    for (const auto& [channels, noise] : {std::pair{1, 5.0f}, {2, 5.0f}, {2, 0.0f}}) {
        Engine e(48000.0, channels);
        e.p.noise = noise;
        MinStd g;
        float drift = 0.0f;
        std::array<orv::OnePoleLP, 2> hp{}, lp{};
        auto advance = [&](long frames) {
            for (int c = 0; c < channels; ++c) {
                hp[c].coef = e.dsp.hissHp[c].coef;
                lp[c].coef = e.dsp.hissLp[c].coef;
            }
            auto bipolar = [&] { return 2.0f * g.next() - 1.0f; };
            for (long i = 0; i < 2 * frames; ++i) {
                drift += (bipolar() - drift) * 1e-05f;
                if (noise > 0.0f)
                    for (int c = 0; c < channels; ++c) {
                        float h = bipolar() + bipolar();
                        h += bipolar();
                        h -= hp[c].process(h);
                        lp[c].process(h);
                    }
            }
        };
        auto expectAlike = [&] {
            EXPECT_EQ(e.dsp.rng, g.s) << channels;
            EXPECT_EQ(e.dsp.drift, drift);
            for (int c = 0; c < channels; ++c) {
                EXPECT_EQ(e.dsp.hissHp[c].state, hp[c].state) << channels << " channel " << c;
                EXPECT_EQ(e.dsp.hissLp[c].state, lp[c].state) << channels << " channel " << c;
            }
        };
        e.run(1000, e.sine(0.1, 300.0));
        advance(1000);
        expectAlike();
        e.dsp.reset();
        EXPECT_EQ(e.dsp.drift, 0.0f);
        drift = 0.0f;
        hp = lp = {};
        e.run(500, e.sine(0.1, 300.0));
        advance(500);
        expectAlike();
    }
}

TEST(ReelvoDSP, DrawRowsHoldTheDrawsOneAtATimeWouldGive) {
    // Lane 0 of each row is the state before the sample, lane j the value j draws on; each row
    // starts where the last one's draws end. Large states fold the most bits of their products;
    // the runs end after every count of rows the last group of rows at a time can leave.
    for (std::uint64_t start : {1ull, 12345ull, 2147480000ull, 2147483646ull})
        for (int draws = 1; draws <= ReelvoDSP::kMaxLeap; ++draws)
            for (int count : {8, 9, 10, 11}) {
                std::array<ReelvoDSP::DrawRow, 11> rows{};
                std::uint32_t state = static_cast<std::uint32_t>(start);
                ReelvoDSP::drawRows(state, draws, count, rows.data());
                MinStd g{start};
                for (int i = 0; i < count; ++i) {
                    const ReelvoDSP::DrawRow& row = rows[i];
                    MinStd lane = g;
                    ASSERT_EQ(row[0], static_cast<float>(lane.s) * 4.656612873077393e-10f);
                    for (int j = 1; j < ReelvoDSP::kDrawLanes; ++j)
                        ASSERT_EQ(row[j], lane.next()) << start << " " << draws << " lane " << j;
                    for (int k = 0; k < draws; ++k)
                        g.next();
                }
                EXPECT_EQ(state, g.s) << start << " " << draws << " " << count;
            }
}

TEST(ReelvoDSP, ANonFiniteInputSampleIsReadAsZero) {
    auto render = [](float bad) {
        Engine e;
        e.p.wow = 5.0f;
        e.p.noise = 3.0f;
        e.run(9600, [bad](int c, long n) {
            return n == 2000 && c == 0 ? bad : 0.25 * std::sin(0.031 * n + c);
        });
        return e.out;
    };
    const auto clean = render(0.0f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const auto out = render(bad);
        EXPECT_EQ(out[0], clean[0]);
        EXPECT_EQ(out[1], clean[1]);
    }
}

TEST(ReelvoDSP, DelayLineHoldsTheDeepestModulationAtEveryRate) {
    // centre = ceil(2.1 (wow + flutter depth)) + 8 in oversampled samples; the line is a power of
    // two, at least 8192, with room for centre plus the deepest excursion.
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 768000.0}) {
        ReelvoDSP d;
        d.prepare(static_cast<float>(rate));
        const float r2 = static_cast<float>(2 * rate);
        const float wow = r2 * 0.0336f / 5.6548667f, flutter = r2 * 0.0056000003f / 50.265484f;
        EXPECT_EQ(d.centre, std::ceil(2.1f * (wow + flutter)) + 8.0f) << rate;
        const auto length = static_cast<unsigned>(d.lineMask + 1);
        EXPECT_TRUE(std::has_single_bit(length));
        EXPECT_GE(length, 8192u);
        EXPECT_GE(double(length), d.centre + wow + flutter + 4.0);
        if (rate <= 192000.0) {
            EXPECT_EQ(length, 8192u);
        }
    }
    ReelvoDSP d;
    d.prepare(48000.0f);
    EXPECT_EQ(d.centre, 1229.0f);
}

// Under wow the playback head reads between samples, so a low sine comes out as smooth as a pure
// tone: the energy of its second difference, relative to its own, stays (2 sin(pi f / rate))^4.
// A head that read the nearest whole sample instead would add a step at each sample it skips or
// repeats.
TEST(ReelvoDSP, WowReadsBetweenSamplesWithoutSteps) {
    constexpr double kHz = 200.0;
    Engine e;
    e.p.wow = 3.0f; // the most wow without dropouts or crackle
    e.run(72000, e.sine(0.25, kHz));
    const auto& y = e.out[0];
    double energy = 0.0, curvature = 0.0;
    for (std::size_t n = 48000; n < y.size(); ++n) {
        const double d = y[n] - 2.0 * y[n - 1] + y[n - 2];
        energy += y[n] * y[n];
        curvature += d * d;
    }
    const double tone = 2.0 * std::sin(std::numbers::pi * kHz / e.rate);
    EXPECT_NEAR(10.0 * std::log10(curvature / energy), 40.0 * std::log10(tone), 1.0);
}

TEST(ReelvoDSP, OutputStaysFiniteAtEveryRateWithEverythingDriven) {
    // Low rates put the exciter and width corners above Nyquist unless they are held below it;
    // high rates stretch the delay line.
    for (double rate : {8000.0, 11025.0, 16000.0, 384000.0}) {
        Engine e(rate);
        e.p = {10.0f, 0, 2, 10.0f, 10.0f, 0, 10.0f, 0, 4.0f, 8.0f, 100.0f, 12.0f, 0.0f};
        e.run(
            static_cast<long>(std::min(0.3 * rate, 24000.0)),
            [](int c, long n) { return 0.5 * std::sin(0.3 * n + c); }, 256);
        double peak = 0.0;
        for (int c = 0; c < 2; ++c)
            for (double v : e.out[c]) {
                ASSERT_TRUE(std::isfinite(v)) << rate;
                peak = std::max(peak, std::fabs(v));
            }
        EXPECT_LT(peak, 20.0) << rate;
    }
}

TEST(ReelvoDSP, AutoGainMatchesTheLoudnessBeforeRecLevel) {
    Engine e;
    e.p.rec = 10.0f;
    e.p.autoGain = 1.0f;
    const double amp = 0.1;
    e.run(
        4 * 48000,
        [&](int c, long n) {
            return amp * (std::sin(0.0523 * n + c) + 0.5 * std::sin(0.2113 * n));
        },
        512);
    double sumOut = 0.0, sumIn = 0.0;
    const long n0 = 3 * 48000;
    for (long i = n0; i < 4 * 48000; ++i) {
        sumOut += e.out[0][i] * e.out[0][i];
        const double x = amp * (std::sin(0.0523 * i) + 0.5 * std::sin(0.2113 * i));
        sumIn += x * x;
    }
    EXPECT_NEAR(10 * std::log10(sumOut / sumIn), 0.0, 1.0);
    EXPECT_LT(e.dsp.frame.autoGain.makeupDb, 0.0);
}

// The width stage on its own. For a mono signal (left = right) the side is silent, so the stage
// adds 1.1 x width times the mid through its three allpasses and the 200 Hz high-pass, with width
// 0.3 (REC LEVEL - 5) / 5 above REC LEVEL 5 and 0 below; the mid, the one-channel output, passes
// untouched.
TEST(ReelvoDSP, WidthStageAddsASideMadeFromTheMidAboveRecFive) {
    constexpr double kFreq = 3000;
    constexpr long kSettle = 4800, kMeasure = 4800; // whole periods of the tone
    for (float rec : {4.0f, 6.5f, 10.0f}) {
        SCOPED_TRACE(testing::Message() << "REC LEVEL " << rec);
        Engine stereo, mono(48000.0, 1);
        for (Engine* e : {&stereo, &mono}) {
            e->p.rec = rec;
            e->p.wow = 0.0f;
            e->run(kSettle + kMeasure, e->sine(0.05, kFreq));
        }
        double mid2 = 0, side2 = 0, midError = 0;
        for (long i = kSettle; i < kSettle + kMeasure; ++i) {
            const double m = 0.5 * (stereo.out[0][i] + stereo.out[1][i]);
            const double s = 0.5 * (stereo.out[0][i] - stereo.out[1][i]);
            mid2 += m * m;
            side2 += s * s;
            midError = std::max(midError, std::fabs(m - mono.out[0][i]));
        }
        // The cookbook high-pass at 200 Hz, Q 1 / 1.4142, at the tone.
        const double w0 = 2 * std::numbers::pi * 200 / stereo.rate;
        const double alpha = std::sin(w0) / 1.4142, cw = std::cos(w0);
        const cd z = std::polar(1.0, -2 * std::numbers::pi * kFreq / stereo.rate);
        const cd hp = ((1 + cw) / 2 - (1 + cw) * z + (1 + cw) / 2 * z * z) /
                      ((1 + alpha) - 2 * cw * z + (1 - alpha) * z * z);
        const double width = 0.3 * std::clamp((rec - 5.0) / 5.0, 0.0, 1.0);
        const double expected = 1.1 * width * std::abs(hp);
        EXPECT_NEAR(std::sqrt(side2 / mid2), expected, 1e-3 * expected + 1e-6);
        EXPECT_LT(midError, 1e-5);
    }
}

} // namespace
