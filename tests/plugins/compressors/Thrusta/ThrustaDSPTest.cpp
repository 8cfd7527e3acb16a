#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DryAligner.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"
#include "plugins/compressors/Thrusta/ThrustaTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace thrustatest;

namespace {

// One engine at a fixed rate, fed block by block from a signal generator.
class Engine {
public:
    explicit Engine(double rate = 48000.0) : rate(rate) {
        dsp.prepare(static_cast<float>(rate));
        // Plain settings: flat detector, linear-ish output, no make-up.
        p.thrust = 0;
        p.autoGain = 0;
        p.analog = 0;
    }

    // Runs `seconds` of gen(channel, sample index) in blocks of `block` frames and calls
    // afterBlock() after each block.
    template <class Gen, class After>
    void run(double seconds, Gen gen, After afterBlock, int channels = 2, int block = 16) {
        const long total = std::lround(seconds * rate);
        for (long done = 0; done < total;) {
            const int frames = static_cast<int>(std::min<long>(block, total - done));
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    in[c][i] = static_cast<float>(gen(c, position + i));
            dsp.process(inPtrs.data(), outPtrs.data(), channels, frames, p);
            position += frames;
            done += frames;
            afterBlock();
        }
    }
    template <class Gen> void run(double seconds, Gen gen, int channels = 2) {
        run(
            seconds, gen, [] {}, channels);
    }

    // A sine of peak level `db` at f Hz in every channel.
    auto sine(double db, double f) const {
        const double a = dbToAmp(db), w = 2 * std::numbers::pi * f / rate;
        return [a, w](int, long n) { return a * std::sin(w * static_cast<double>(n)); };
    }
    static double silence(int, long) { return 0.0; }

    // Mean gain state of channel c over the next `seconds` of the generator.
    template <class Gen> double meanGr(double seconds, Gen gen, int c = 0) {
        double sum = 0;
        long count = 0;
        run(seconds, gen, [&] { sum += dsp.grDb[c], ++count; });
        return sum / static_cast<double>(count);
    }

    double rate;
    orv::ThrustaDSP dsp;
    orv::ThrustaParams p;
    long position = 0;
    std::array<std::array<float, 512>, 3> in{};
    std::array<std::array<float, 512>, 3> out{};
    std::array<const float*, 3> inPtrs{in[0].data(), in[1].data(), in[2].data()};
    std::array<float*, 3> outPtrs{out[0].data(), out[1].data(), out[2].data()};
};

struct GainCase {
    const char* label;
    int type; // 0 feed-forward, 1 feedback
    int ratio;
    int knee;
    int thrust;
    double freq;
    double levelDb; // sine peak
    double threshold;
};

} // namespace

// Steady-state reduction of a sine against the static curve. High tones keep the 1 ms detector's
// ripple (and with it the attack/release bias) below a tenth of a dB.
TEST(ThrustaEngine, SteadyGainReductionFollowsTheStaticCurve) {
    const GainCase cases[] = {
        {"0 dBFS, -16, 4:1 hard", 0, 3, 0, 0, 4000, 0, -16},
        {"at threshold, hard knee", 0, 3, 0, 0, 4000, -16, -16},
        {"at threshold, soft knee", 0, 3, 2, 0, 4000, -16, -16},
        {"lower half of soft knee", 0, 3, 2, 0, 4000, -20, -16},
        {"below the soft knee", 0, 3, 2, 0, 4000, -23, -16},
        {"1.5:1 inside medium knee", 0, 0, 1, 0, 4000, -14, -16},
        {"10:1 above medium knee", 0, 5, 1, 0, 4000, -10, -20},
        {"Inf:1 feed-forward", 0, 6, 0, 0, 4000, -6, -30},
        {"reduction capped at 40 dB", 0, 6, 0, 0, 4000, 12, -40},
        {"THRUST Loud hears highs louder", 0, 3, 0, 2, 5000, -10, -24},
        {"feedback 4:1 hard", 1, 3, 0, 0, 4000, 0, -16},
        {"feedback Inf:1 caps slope at 14", 1, 6, 0, 0, 4000, -6, -30},
        {"feedback 2:1 inside soft knee", 1, 1, 2, 0, 4000, -14, -16},
        {"feedback 3:1 medium knee", 1, 2, 1, 0, 4000, -4, -20},
    };
    for (const GainCase& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.type = k.type;
        e.p.ratio = k.ratio;
        e.p.knee = k.knee;
        e.p.thrust = k.thrust;
        e.p.threshold = static_cast<float>(k.threshold);
        const double level = k.levelDb + 20 * std::log10(thrustGain(k.thrust, k.freq, e.rate));
        const double expected =
            steadyGainReduction(k.type == 1, k.ratio, k.knee, level, k.threshold);
        e.run(1.0, e.sine(k.levelDb, k.freq));
        const double gr = e.meanGr(0.25, e.sine(k.levelDb, k.freq));
        EXPECT_NEAR(gr, expected, 0.12);
        EXPECT_GE(e.dsp.grDb[0], -orv::kMaxReductionDb);
        EXPECT_EQ(e.dsp.grDb[0], e.dsp.grDb[1]); // identical channels
        EXPECT_NEAR(e.dsp.gain[0], dbToAmp(e.dsp.grDb[0]), 1e-5);
    }
}

// The detector's mean square, averaged over whole seconds, is the sidechain's power: flat, lows
// below 90 Hz halved, or the band above 220 Hz plus 0.4 times the band above 3 kHz.
TEST(ThrustaEngine, ThrustShapesTheDetector) {
    for (int thrust : {0, 1, 2})
        for (double f : {40.0, 200.0, 1000.0, 6000.0}) {
            SCOPED_TRACE(testing::Message() << "THRUST " << thrust << " at " << f << " Hz");
            Engine e;
            e.p.thrust = thrust;
            e.p.threshold = 0; // the feed-forward detector does not depend on the reduction
            const double db = -12;
            e.run(0.2, e.sine(db, f));
            double sum = 0;
            long count = 0;
            e.run(
                1.0, e.sine(db, f), [&] { sum += e.dsp.detMs[0], ++count; }, 1, 1);
            const double measured = 10 * std::log10(2 * sum / static_cast<double>(count));
            EXPECT_NEAR(measured, db + 20 * std::log10(thrustGain(thrust, f, e.rate)), 0.05);
        }
}

// ATTACK is the time constant of the fall toward the target; RELEASE the time in which the
// reduction returns to a tenth once the signal stops.
TEST(ThrustaEngine, AttackAndReleaseTimes) {
    for (int release = 0; release < 6; ++release) {
        SCOPED_TRACE(testing::Message() << "RELEASE " << kReleaseTimes[release] << " s");
        Engine e;
        e.p.attack = 0;
        e.p.release = release;
        e.p.threshold = -20;
        e.p.ratio = 3;
        e.p.knee = 0;
        e.run(0.3, e.sine(0, 4000));
        const double start = e.dsp.grDb[0];
        ASSERT_NEAR(start, -15, 0.2);
        double t10 = -1;
        e.run(kReleaseTimes[release] * 1.5, Engine::silence, [&] {
            if (t10 < 0 && e.dsp.grDb[0] > 0.1 * start)
                t10 = static_cast<double>(e.position) / e.rate - 0.3;
        });
        // The 1 ms detector takes a few milliseconds to fall below the threshold.
        EXPECT_NEAR(t10, kReleaseTimes[release], 0.004 + 0.01 * kReleaseTimes[release]);
    }
    for (int attack : {5, 6}) {
        SCOPED_TRACE(testing::Message() << "ATTACK " << kAttackTimes[attack] << " s");
        Engine e;
        e.p.attack = attack;
        e.p.threshold = -20;
        e.p.ratio = 3;
        e.p.knee = 0;
        const double target = -15;
        double t63 = -1;
        e.run(0.3, e.sine(0, 4000), [&] {
            if (t63 < 0 && e.dsp.grDb[0] < (1 - std::exp(-1.0)) * target)
                t63 = static_cast<double>(e.position) / e.rate;
        });
        EXPECT_NEAR(t63, kAttackTimes[attack], 0.0025);
    }
}

// L/R LINK moves each channel's detector toward the louder one: a tone in the left channel only
// leaves the right alone at 0 %, ducks it 3 dB less at 50 % and ducks it equally at 100 %.
TEST(ThrustaEngine, LinkTowardTheLouderChannel) {
    for (double link : {0.0, 50.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "link " << link << " %");
        Engine e;
        e.p.link = static_cast<float>(link);
        e.p.threshold = -16;
        e.p.ratio = 3;
        e.p.knee = 0;
        const auto sine = e.sine(0, 4000);
        auto leftOnly = [&](int c, long n) { return c == 0 ? sine(c, n) : 0.0; };
        e.run(1.0, leftOnly);
        const double left = e.meanGr(0.25, leftOnly, 0);
        const double right = e.meanGr(0.25, leftOnly, 1);
        EXPECT_NEAR(left, steadyGainReduction(false, 3, 0, 0, -16), 0.12);
        const double rightLevel = 10 * std::log10(std::max(1e-12, link / 100));
        EXPECT_NEAR(right, steadyGainReduction(false, 3, 0, rightLevel, -16), 0.12);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(e.out[1][i], 0.0f);
    }
}

// Switching TYPE mid-stream needs no reset: the feedback detector starts from the reduced samples
// that the feed-forward mode kept up to date, and with the same steady reduction for a ratio in
// both modes the gain state carries on.
TEST(ThrustaEngine, TypeSwitchKeepsTheReduction) {
    Engine e;
    e.p.threshold = -16;
    e.p.ratio = 3;
    e.p.knee = 0;
    const auto sine = e.sine(0, 4000);
    e.run(1.0, sine);
    e.p.type = 1;
    double least = -40, most = 0; // highest and lowest gain state seen
    e.run(0.1, sine, [&] {
        least = std::max(least, static_cast<double>(e.dsp.grDb[0]));
        most = std::min(most, static_cast<double>(e.dsp.grDb[0]));
    });
    // The slope glides from 0.75 to 3 over 20 ms while the detector moves to the reduced signal.
    EXPECT_LT(least, -10.5);
    EXPECT_GT(most, -13.0);
}

// With AUTO GAIN on, a steady 6 dB of reduction is made up by about +6 dB within a few seconds;
// switched off, the make-up glides back to 0 dB (80 ms time constant).
TEST(ThrustaEngine, AutoGainMatchesTheInputLevel) {
    Engine e;
    e.p.threshold = -8;
    e.p.ratio = 3;
    e.p.knee = 0;
    e.p.autoGain = 1;
    const auto sine = e.sine(0, 1000);
    e.run(8.0, sine);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, 6.0, 0.2);
    float peak = 0;
    e.run(0.1, sine, [&] {
        for (int i = 0; i < 16; ++i)
            peak = std::max(peak, std::fabs(e.out[0][i]));
    });
    EXPECT_NEAR(20 * std::log10(peak), 0.0, 0.3);

    e.p.autoGain = 0.4f; // below 0.5 counts as off
    const double before = e.dsp.autoGain.makeupDb;
    e.run(0.08, sine);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, before * std::exp(-1.0), 0.2);
    e.run(0.7, sine);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, 0.0, 0.01);
}

// MIX 0 gives the dry signal through the linear part of the wet path (half-band pair, 5 Hz and
// 7 Hz blockers and, at 192 kHz, the 40 kHz roll-off), not the raw input.
TEST(ThrustaEngine, MixZeroIsTheAlignedDrySignal) {
    const double rate = 192000;
    Engine e(rate);
    e.p.mix = 0;
    e.p.analog = 100;
    e.p.threshold = -30;
    orv::ConditioningStage output;
    output.set(70, 40000, rate);
    ASSERT_TRUE(output.lpOn);
    orv::DryAligner reference;
    reference.prepare(output, false, output, true, rate);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> signal(4096);
    for (double& s : signal)
        s = noise(rng);
    long mismatches = 0;
    double rawDifference = 0;
    e.run(
        4096 / rate, [&](int, long n) { return signal[static_cast<size_t>(n)]; },
        [&] {
            for (int i = 0; i < 16; ++i) {
                const long n = e.position - 16 + i;
                const float expected = reference.tick(static_cast<float>(signal[n]));
                mismatches += e.out[0][i] != expected;
                rawDifference += std::fabs(e.out[0][i] - signal[n]);
            }
        },
        1);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(rawDifference / 4096, 0.05);
}

// Only the first two channels are processed; a mono stream leaves the second gain state at 0;
// processing in place gives the same result as out of place.
TEST(ThrustaEngine, ChannelsAndInPlace) {
    Engine a, b;
    for (Engine* e : {&a, &b}) {
        e->p.threshold = -20;
        e->p.analog = 70;
    }
    const auto sine = a.sine(-3, 440);
    // Three channels out of place: the third output stays as it was.
    a.out[2].fill(0.25f);
    a.run(
        0.05, sine, [] {}, 3);
    for (float v : a.out[2])
        EXPECT_EQ(v, 0.25f);

    // The same signal in place, block by block.
    for (long n = 0; n < std::lround(0.05 * b.rate); n += 16) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                b.out[c][i] = static_cast<float>(sine(c, n + i));
        const std::array<const float*, 2> io{b.out[0].data(), b.out[1].data()};
        b.dsp.process(io.data(), b.outPtrs.data(), 2, 16, b.p);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(a.out[c][i], b.out[c][i]);

    Engine mono;
    mono.p.threshold = -20;
    mono.run(0.2, mono.sine(0, 1000), 1);
    EXPECT_LT(mono.dsp.grDb[0], -10.0f);
    EXPECT_EQ(mono.dsp.grDb[1], 0.0f);
}

// Reset clears the signal state: the engine then renders exactly as a freshly prepared one.
TEST(ThrustaEngine, ResetRestartsLikePrepare) {
    Engine used, fresh;
    for (Engine* e : {&used, &fresh}) {
        e->p.threshold = -30;
        e->p.type = 1;
        e->p.autoGain = 1;
        e->p.meter = 1;
    }
    used.run(0.5, used.sine(0, 300));
    used.p.output = 0; // new block targets load directly after reset
    used.dsp.reset();
    used.position = 0;
    used.run(0.1, used.sine(-6, 2000));
    fresh.run(0.1, fresh.sine(-6, 2000));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(used.out[c][i], fresh.out[c][i]);
    EXPECT_EQ(used.dsp.needle.pos, fresh.dsp.needle.pos);
    EXPECT_EQ(used.dsp.autoGain.makeupDb, fresh.dsp.autoGain.makeupDb);
}

// Silence in gives exact silence out, at every setting of the colour stages.
TEST(ThrustaEngine, SilenceStaysSilent) {
    Engine e;
    e.p.analog = 100;
    e.p.autoGain = 1;
    e.p.output = 24;
    bool silent = true;
    e.run(0.1, Engine::silence, [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                silent = silent && e.out[c][i] == 0.0f;
    });
    EXPECT_TRUE(silent);
}

namespace {

// The engine's algorithm written sample by sample in one loop. Its own coefficients come from
// the compressor's times and frequencies (1 ms detector, 20 ms smoothers, the attack and release
// tables, the THRUST low-passes, the tube and conditioning constants), not from the engine under
// test, whose fields it uses only to hold its states: the chunked engine must compute the same
// sequence of states.
struct SampleBySample {
    explicit SampleBySample(double rate) : rate(rate) {
        const orv::WetDryTail::Config tail{
            .tube = {.drive = 16.0f,
                     .analogFactor = 0.85f,
                     .bias = 0.08f,
                     .rtBias = 0.07984862f,
                     .norm = 1.0056964f},
            .input = {},
            .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0},
        };
        s.tail.prepare(tail, rate);
        const double thrustHz[] = {90.0, 220.0, 3000.0};
        for (int f = 0; f < 3; ++f)
            for (int c = 0; c < 2; ++c)
                s.thrustLp[2 * f + c].set(thrustHz[f], rate);
        s.detCoef = coefFor(0.001);
        for (orv::ParamSmoother& sm : s.smooth)
            sm.pole = static_cast<float>(std::exp(-1.0 / (0.02 * rate)));
        s.autoGain.set(rate, 1.2);
        s.needle.set(rate);
        s.meterScale = {7.943283f, 2.5118864f};
    }

    // 1 - exp(-1 / (seconds * rate)).
    float coefFor(double seconds) const {
        return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
    }

    // The attack table holds time constants, the release table times to a tenth (float tables).
    void configure(int attack, int release) {
        const int a = std::clamp(attack, 0, 6), r = std::clamp(release, 0, 5);
        if (a == cachedAttack && r == cachedRelease) return;
        const double attackSeconds = static_cast<float>(kAttackTimes[a]);
        const double releaseSeconds = static_cast<float>(kReleaseTimes[r]);
        s.follower.attack = coefFor(std::max(attackSeconds, 0.000001));
        s.follower.release = coefFor(std::max(releaseSeconds / 2.3, 0.000001));
        cachedAttack = a;
        cachedRelease = r;
    }

    double rate;
    orv::ThrustaDSP s; // states only
    int cachedAttack = -1, cachedRelease = -1;

    void process(const float* const* in, float* const* out, int channels, int frames,
                 const orv::ThrustaParams& p) {
        using orv::dbToGainApprox;
        const int n = std::min(channels, 2);
        configure(p.attack, p.release);
        const bool feedback = p.type == 1;
        using namespace orv::thrusta;
        auto inRange = [](Param id, float v) {
            return std::clamp(v, kParams[id].minValue, kParams[id].maxValue);
        };
        auto position = [](Param id, int v) {
            return std::clamp(v, 0, static_cast<int>(kParams[id].maxValue));
        };
        const auto ratio = static_cast<float>(kRatioValues[position(kRatio, p.ratio)]);
        const float slope = feedback ? std::min(14.0f, ratio - 1.0f) : 1.0f - 1.0f / ratio;
        const auto w = static_cast<float>(kKneeWidth[position(kKnee, p.knee)]);
        const float t = static_cast<float>(position(kThrust, p.thrust));
        auto fraction = [](float percent) {
            const float x = std::max(0.0f, percent);
            return x < 100.0f ? 0.01f * x : 1.0f;
        };
        const float analog = fraction(p.analog);
        const std::array<float, 7> targets = {inRange(kThreshold, p.threshold),
                                              slope,
                                              w,
                                              inRange(kOutput, p.output),
                                              fraction(p.mix),
                                              fraction(p.link),
                                              t};
        s.tail.tube.drive = 16.0f * std::exp2(-4.0f * std::clamp(0.85f * analog, 0.0f, 1.0f));
        s.meterMode = p.meter;
        if (!s.primed) {
            for (int k = 0; k < 7; ++k)
                s.smooth[k].load(targets[k]);
            s.primed = true;
        }
        const float k = 0.5f * analog + 0.05f;

        for (int i = 0; i < frames; ++i) {
            std::array<float, 7> v;
            for (int j = 0; j < 7; ++j)
                v[j] = s.smooth[j].next(targets[j]);
            const auto [th, sl, kw, outDb, mix, link, thrust] = v;
            for (int c = 0; c < n; ++c) {
                const float x = feedback ? s.fbSample[c] : in[c][i];
                const float l90 = s.thrustLp[c].process(x);
                const float l220 = s.thrustLp[2 + c].process(x);
                const float l3k = s.thrustLp[4 + c].process(x);
                const float b = x - 0.5f * std::min(1.0f, thrust) * l90;
                const float d =
                    b + std::max(0.0f, thrust - 1.0f) * ((x - l220) + 0.4f * (x - l3k) - b);
                s.detMs[c] += (d * d - s.detMs[c]) * s.detCoef;
            }
            float maxMs = 0.0f, refPower = 0.0f;
            for (int c = 0; c < n; ++c) {
                maxMs = std::max(maxMs, s.detMs[c]);
                refPower = std::max(refPower, in[c][i] * in[c][i]);
            }
            std::array<float, 2> reduced{};
            float minGr = 0.0f, outPower = 0.0f;
            for (int c = 0; c < n; ++c) {
                const float ms = s.detMs[c] + link * (maxMs - s.detMs[c]);
                const float level = 10.0f * orv::log10Approx(std::max(1e-12f, 2.0f * ms));
                const float over = level - th;
                float y = 0.0f;
                if (kw > 0.0f) {
                    if (2.0f * over < -kw)
                        y = 0.0f;
                    else if (2.0f * over > kw)
                        y = -sl * over;
                    else
                        y = -sl * (over + 0.5f * kw) * (over + 0.5f * kw) / (2.0f * kw);
                } else if (over > 0.0f) {
                    y = -sl * over;
                }
                const float target = std::max(-40.0f, y);
                s.grDb[c] += (target - s.grDb[c]) *
                             (s.grDb[c] > target ? s.follower.attack : s.follower.release);
                s.gain[c] = dbToGainApprox(s.grDb[c]);
                minGr = std::min(minGr, s.grDb[c]);
                reduced[c] = s.gain[c] * in[c][i];
                outPower = std::max(outPower, reduced[c] * reduced[c]);
            }
            s.autoGain.measure(outPower, refPower, std::sqrt(refPower));
            const float makeup = s.autoGain.update(p.autoGain >= 0.5f);
            const float outGain = dbToGainApprox(outDb + makeup);
            float peak = 0.0f;
            for (int c = 0; c < n; ++c) {
                s.fbSample[c] = reduced[c];
                auto [s0, s1] = s.tail.halfband[c].up(reduced[c] * outGain);
                float wet =
                    s.tail.halfband[c].down(s.tail.tube.process(s0), s.tail.tube.process(s1));
                wet = s.tail.cond[c].process(s.tail.dc[c].process(wet), k);
                const float dry = s.tail.dry[c].tick(in[c][i]);
                out[c][i] = (wet - dry) * mix + dry;
                peak = std::max(peak, std::fabs(out[c][i]));
            }
            s.needle.step(s.meterMode == 0 ? dbToGainApprox(minGr)
                                           : peak * 1.1107f * s.meterScale[s.meterMode == 2]);
        }
    }
};

} // namespace

// Chunked processing computes what the per-sample loop computes, across chunk and block
// boundaries, mono and stereo, both detector types, with settings changing between blocks and
// THRUST moving after long enough at rest for its glide to stop, and a hot input that asks a
// feedback detector for more than the 40 dB floor.
TEST(ThrustaEngine, ChunkedProcessingMatchesTheSampleBySampleLoop) {
    struct Step {
        int frames;
        orv::ThrustaParams p;
        float level = 1.0f; // times the input
    };
    auto with = [](auto change) {
        orv::ThrustaParams p;
        change(p);
        return p;
    };
    const std::vector<Step> steps = {
        {1, {}},
        {63, with([](auto& p) { p.threshold = -30; })},
        {200, with([](auto& p) { p.threshold = -30, p.thrust = 2, p.link = 40; })},
        {64, with([](auto& p) { p.type = 1, p.ratio = 6, p.knee = 0, p.attack = 0; })},
        {129, with([](auto& p) { p.type = 1, p.link = 0, p.meter = 1, p.mix = 60; })},
        {37, with([](auto& p) { p.type = 0, p.knee = 2, p.release = 0, p.meter = 2; })},
        {300, with([](auto& p) { p.autoGain = 0, p.output = 9, p.analog = 100, p.thrust = 0; })},
        {250, with([](auto& p) { p.threshold = -40, p.ratio = 0, p.type = 1, p.analog = 0; })},
        {16000, with([](auto& p) { p.threshold = -30, p.thrust = 2; })},
        {300, with([](auto& p) { p.threshold = -30, p.thrust = 0; })},
        {400, with([](auto& p) { p.type = 1, p.threshold = -40, p.ratio = 6, p.knee = 0; }), 4.0f},
    };
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        orv::ThrustaDSP engine;
        engine.prepare(44100.0f);
        SampleBySample ref(44100.0);
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        std::array<std::vector<float>, 2> in, out, refOut;
        long position = 0;
        for (int round = 0; round < 6; ++round) {
            for (const Step& step : steps) {
                for (int c = 0; c < 2; ++c) {
                    in[c].resize(static_cast<size_t>(step.frames));
                    out[c].assign(in[c].size(), 0.0f);
                    refOut[c].assign(in[c].size(), 0.0f);
                    for (size_t i = 0; i < in[c].size(); ++i) {
                        const double tone = std::sin(2 * std::numbers::pi * (c ? 150.0 : 2500.0) *
                                                     static_cast<double>(position + i) / 44100.0);
                        in[c][i] =
                            step.level *
                            (static_cast<float>((round % 2 ? 0.8 : 0.2) * tone) + noise(rng));
                    }
                }
                const std::array<const float*, 2> ip{in[0].data(), in[1].data()};
                const std::array<float*, 2> op{out[0].data(), out[1].data()};
                const std::array<float*, 2> rp{refOut[0].data(), refOut[1].data()};
                engine.process(ip.data(), op.data(), channels, step.frames, step.p);
                ref.process(ip.data(), rp.data(), channels, step.frames, step.p);
                position += step.frames;
                for (int c = 0; c < channels; ++c) {
                    for (int i = 0; i < step.frames; ++i)
                        ASSERT_NEAR(out[c][i], refOut[c][i], 1e-5f) << "sample " << position;
                    EXPECT_NEAR(engine.grDb[c], ref.s.grDb[c], 1e-4f);
                    EXPECT_NEAR(engine.detMs[c], ref.s.detMs[c], 1e-6f);
                    EXPECT_NEAR(engine.fbSample[c], ref.s.fbSample[c], 1e-6f);
                    EXPECT_NEAR(engine.gain[c], ref.s.gain[c], 1e-6f);
                }
                EXPECT_NEAR(engine.needle.pos, ref.s.needle.pos, 1e-5f);
                EXPECT_NEAR(engine.autoGain.makeupDb, ref.s.autoGain.makeupDb, 1e-4f);
            }
        }
        EXPECT_EQ(engine.grDb[1], ref.s.grDb[1]);
    }
}

// A feedback detector's unlinked channels reduce each on its own, and the gain-reduction needle
// follows the smaller gain, here the second channel's, as the per-sample loop's does.
TEST(ThrustaEngine, FeedbackNeedleFollowsTheMoreReducedChannel) {
    constexpr double kRate = 44100.0;
    orv::ThrustaDSP engine;
    engine.prepare(static_cast<float>(kRate));
    SampleBySample ref(kRate);
    orv::ThrustaParams p;
    p.type = 1;
    p.link = 0;
    p.threshold = -30;
    std::array<std::vector<float>, 2> in, out, refOut;
    for (int c = 0; c < 2; ++c) {
        in[c].resize(300);
        out[c].resize(300);
        refOut[c].resize(300);
    }
    long position = 0;
    for (int block = 0; block < 40; ++block) {
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = static_cast<float>(
                    (c ? 0.7 : 0.07) *
                    std::sin(2 * std::numbers::pi * (c ? 150.0 : 2500.0) *
                             static_cast<double>(position + static_cast<long>(i)) / kRate));
        const std::array<const float*, 2> ip{in[0].data(), in[1].data()};
        const std::array<float*, 2> op{out[0].data(), out[1].data()};
        const std::array<float*, 2> rp{refOut[0].data(), refOut[1].data()};
        engine.process(ip.data(), op.data(), 2, 300, p);
        ref.process(ip.data(), rp.data(), 2, 300, p);
        position += 300;
        ASSERT_NEAR(engine.needle.pos, ref.s.needle.pos, 1e-5f) << "block " << block;
    }
    EXPECT_LT(engine.grDb[1], engine.grDb[0] - 6.0f);
}

namespace {

// One second of a stereo tone rendered in 512-frame blocks at 48 kHz with the factory settings,
// with `bad` written over the input at the given (channel, frame) positions.
std::array<std::vector<float>, 2> renderWith(const std::vector<std::pair<int, long>>& at, float bad,
                                             int type) {
    constexpr long kTotal = 48000;
    constexpr int kBlock = 512;
    std::array<std::vector<float>, 2> in, out;
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kTotal);
        out[c].assign(kTotal, 0.0f);
        for (long n = 0; n < kTotal; ++n)
            in[c][n] = static_cast<float>(
                0.8 * std::sin(2 * std::numbers::pi * (c ? 220.0 : 100.0) * n / 48000.0));
    }
    for (auto [c, n] : at)
        in[c][n] = bad;
    orv::ThrustaDSP dsp;
    dsp.prepare(48000.0f);
    orv::ThrustaParams p;
    p.type = type;
    for (long done = 0; done < kTotal; done += kBlock) {
        const int frames = static_cast<int>(std::min<long>(kBlock, kTotal - done));
        const std::array<const float*, 2> ip{in[0].data() + done, in[1].data() + done};
        const std::array<float*, 2> op{out[0].data() + done, out[1].data() + done};
        dsp.process(ip.data(), op.data(), 2, frames, p);
    }
    return out;
}

} // namespace

// A non-finite input sample is read as 0, on the wet and the dry path: the output is what the same
// input with 0 there gives, stays finite, and returns to the clean run's output by itself.
TEST(ThrustaEngine, NonFiniteInputIsReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<int, long>> wholeBlock;
    for (long n = 10240; n < 10240 + 512; ++n)
        wholeBlock.push_back({0, n});
    struct Case {
        const char* label;
        std::vector<std::pair<int, long>> at;
        float bad;
        bool shortEvent;
    } const cases[] = {
        {"one NaN, left", {{0, 9000}}, std::numeric_limits<float>::quiet_NaN(), true},
        {"+Inf, right", {{1, 9001}}, inf, true},
        {"-Inf, both", {{0, 12345}, {1, 12345}}, -inf, true},
        {"a block of NaN", wholeBlock, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (int type : {0, 1}) {
        const auto clean = renderWith({}, 0.0f, type);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.label) + (type ? ", feedback" : ", feed-forward"));
            const auto zeroed = renderWith(k.at, 0.0f, type);
            const auto guarded = renderWith(k.at, k.bad, type);
            double lateDiff = 0.0;
            for (int c = 0; c < 2; ++c) {
                for (std::size_t n = 0; n < guarded[c].size(); ++n) {
                    ASSERT_TRUE(std::isfinite(guarded[c][n])) << c << " " << n;
                    ASSERT_EQ(guarded[c][n], zeroed[c][n]) << c << " " << n;
                }
                // The last quarter second, more than half a second after every event.
                for (std::size_t n = 36000; n < guarded[c].size(); ++n)
                    lateDiff = std::max(lateDiff, std::fabs(double(guarded[c][n]) - clean[c][n]));
            }
            // What remains is the make-up's memory of the event (its loudness average spans 1.2 s,
            // 57,600 samples): below -60 dB of the 0.8 tone after a few samples, below -40 dB
            // after a whole block.
            EXPECT_LT(lateDiff, 0.8 * (k.shortEvent ? 1e-3 : 1e-2));
        }
    }
}

// A NaN threshold handed to the engine directly (the unit's base replaces a host's non-finite
// writes before they get here) is read as the parameter's default, in both detector types, soft
// knee or hard.
TEST(ThrustaEngine, NanThresholdActsAsTheDefault) {
    for (int type : {0, 1})
        for (int knee : {0, 2}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(knee));
            Engine nan, def;
            for (Engine* e : {&nan, &def}) {
                e->p.type = type;
                e->p.knee = knee;
                e->p.thrust = 1;
            }
            nan.p.threshold = std::numeric_limits<float>::quiet_NaN();
            def.p.threshold = orv::thrusta::kParams[orv::thrusta::kThreshold].defaultValue;
            const auto tone = def.sine(-6.0, 440.0);
            int block = 0;
            def.run(0.25, tone, [&] {
                nan.run(16.0 / nan.rate, tone);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 16; ++i)
                        ASSERT_EQ(nan.out[c][i], def.out[c][i]) << "block " << block << " " << i;
                ++block;
            });
            EXPECT_LT(def.dsp.grDb[0], -3.0f);
        }
}
