#include "plugins/space/Echovan/EchovanDSP.h"
#include "plugins/space/SpaceEngineTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using orv::EchovanDSP;
using orv::EchovanParams;
using namespace spacetest;

namespace {

constexpr double kRate = 48000.0;

// Exact times, filters open, wet only, no ducking, plain stereo width.
EchovanParams plainEcho(float timeMs, float feedback) {
    EchovanParams p;
    p.timeLMs = p.timeRMs = timeMs;
    p.feedback = feedback;
    p.mod = 0.0f;
    p.lowCut = 20.0f;
    p.highCut = 20000.0f;
    p.mix = 100.0f;
    p.duck = 0.0f;
    p.width = 100.0f;
    p.pingPong = 0;
    return p;
}

// The echo filter in double: a state-variable high-pass then low-pass (k = 1.41422713).
struct EchoFilter {
    struct Section {
        double a1, a2, a3, ic1 = 0, ic2 = 0;
        Section(double fc, double rate) {
            const double g = std::tan(std::numbers::pi * fc / rate), k = 1.41422713;
            a1 = 1 / (1 + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }
        // Returns {lp, hp}.
        std::pair<double, double> step(double x) {
            const double t3 = x - ic2, t1 = a1 * ic1 + a2 * t3, t2 = ic2 + a2 * ic1 + a3 * t3;
            ic1 = 2 * t1 - ic1;
            ic2 = 2 * t2 - ic2;
            return {t2, x - 1.41422713 * t1 - t2};
        }
    };
    Section hp, lp;
    EchoFilter(double lowCut, double highCut) : hp(lowCut, kRate), lp(highCut, kRate) {}
    double step(double x) { return lp.step(hp.step(x).second).first; }
};

// Energy of [from, to) of a signal.
template <class S> double energy(const std::vector<S>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        e += double(x[i]) * x[i];
    return e;
}
template <class S> size_t peakIn(const std::vector<S>& x, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::fabs(double(x[i])) > std::fabs(double(x[best]))) best = i;
    return best;
}

TEST(EchovanDSP, RepeatsComeAtTheTimeAndFallByTheFeedback) {
    const int period = 4800; // 100 ms
    const int repeats = 4;
    const int frames = period * (repeats + 1);
    const float amp = 0.01f;
    const double F = 0.5;
    // The echo path as written, in double: each repeat filtered once more and scaled by F.
    std::vector<double> expected(frames, 0.0);
    {
        EchoFilter f(20.0, 20000.0);
        std::vector<double> line(frames, 0.0);
        line[0] = amp;
        for (int i = period; i < frames; ++i) {
            expected[i] = f.step(line[i - period]);
            line[i] += F * expected[i];
        }
    }
    EchovanDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    const Channels out = run(dsp, plainEcho(100.0f, 50.0f), impulse(frames, amp, 0.0f));
    // Only the left input was fed: the right line stays silent in stereo.
    EXPECT_EQ(energy(out[1], 0, frames), 0.0);
    const double firstRatio =
        std::sqrt(energy(expected, 2 * period, 3 * period) / energy(expected, period, 2 * period));
    EXPECT_NEAR(firstRatio, 0.487, 0.001);
    for (int k = 1; k <= repeats; ++k) {
        SCOPED_TRACE(k);
        const size_t a = static_cast<size_t>(k) * period, b = a + period;
        // Echo k at k x T plus the group delay of k passes through the filters.
        EXPECT_EQ(peakIn(out[0], a, b), peakIn(expected, a, b));
        EXPECT_NEAR(energy(out[0], a, b), energy(expected, a, b), 1e-3 * energy(expected, a, b));
    }
}

// MOD swings each line's delay at 0.45 Hz between its setting and the setting plus 2D (D = MOD x
// 2 ms): the left by D (1 + sin phase), the right by D (1 + cos phase), a quarter cycle ahead. The
// delays are read from the phase of a 200 Hz tone through the echoes, one period at a time, over
// one whole cycle of the modulation; the echo filters' phase is the same for both lines and for
// every period, and drops out of the differences.
TEST(EchovanDSP, ModulationSwingsTheLinesAQuarterCycleApart) {
    constexpr double kFreq = 200, kMod = 50;
    constexpr int kPeriod = 240; // samples of the tone
    const double depth = kMod / 100 * 0.002 * kRate;
    const double w = 2 * std::numbers::pi * kFreq / kRate;
    const double lfo = 2 * std::numbers::pi * 0.45 / kRate;
    const int frames = static_cast<int>(kRate / 0.45) + 4 * kPeriod;
    Channels in(2, std::vector<float>(frames));
    for (int n = 0; n < frames; ++n)
        in[0][n] = in[1][n] = static_cast<float>(0.1 * std::sin(w * n));
    EchovanParams p = plainEcho(10.0f, 0.0f);
    p.mod = static_cast<float>(kMod);
    EchovanDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    const Channels out = run(dsp, p, in);

    // The delay of a channel over the period starting at `from`, in samples, less the filters'.
    auto delayAt = [&](int c, int from) {
        double re = 0, im = 0;
        for (int n = from; n < from + kPeriod; ++n)
            re += out[c][n] * std::cos(w * n), im += out[c][n] * std::sin(w * n);
        return -std::atan2(re, im) / w;
    };
    auto wrapped = [&](double d) { return std::remainder(d, kPeriod); };
    const int first = 4 * kPeriod; // past the first echo and its swing
    const double leftAtFirst = delayAt(0, first);
    const double phaseAtFirst = lfo * (first + kPeriod / 2.0 + 0.5);
    double worst = 0;
    for (int from = first; from + kPeriod <= frames; from += kPeriod) {
        const double phase = lfo * (from + kPeriod / 2.0 + 0.5);
        const double apart = depth * (std::sin(phase) - std::cos(phase));
        const double leftMoved = depth * (std::sin(phase) - std::sin(phaseAtFirst));
        worst = std::max(worst, std::fabs(wrapped(delayAt(0, from) - delayAt(1, from)) - apart));
        worst = std::max(worst, std::fabs(wrapped(delayAt(0, from) - leftAtFirst) - leftMoved));
    }
    EXPECT_LT(worst, 0.5);
}

TEST(EchovanDSP, RightTimeMovesOnlyTheRightComb) {
    const int frames = 30000;
    const Channels in = noise(2, frames, 0.1f, 11);
    EchovanParams p = plainEcho(100.0f, 60.0f);
    EchovanDSP same, offset;
    same.prepare(static_cast<float>(kRate));
    offset.prepare(static_cast<float>(kRate));
    const Channels a = run(same, p, in);
    p.timeRMs = 120.0f;
    const Channels b = run(offset, p, in);
    double moved = 0;
    for (int i = 0; i < frames; ++i) {
        EXPECT_NEAR(a[0][i], b[0][i], 1e-7f) << i; // width's mid/side rounding only
        moved = std::max(moved, double(std::fabs(a[1][i] - b[1][i])));
    }
    EXPECT_GT(moved, 0.01);
}

TEST(EchovanDSP, PingPongStartsLeftAndCrossesTheLines) {
    const int tL = 4800, tR = 7200; // 100 ms and 150 ms
    const int frames = 3 * (tL + tR);
    EchovanParams p = plainEcho(100.0f, 50.0f);
    p.timeRMs = 150.0f;
    p.pingPong = 1;
    EchovanDSP fromLeft, fromRight;
    fromLeft.prepare(static_cast<float>(kRate));
    fromRight.prepare(static_cast<float>(kRate));
    const Channels l = run(fromLeft, p, impulse(frames, 0.01f, 0.0f));
    const Channels r = run(fromRight, p, impulse(frames, 0.0f, 0.01f));
    // The mono sum enters the left line only: either input side gives the same echoes.
    EXPECT_EQ(l, r);
    const int settle = 200; // the filters' impulse responses have fallen by then
    // (the times in float samples may read a sample or two early)
    EXPECT_EQ(energy(l[1], 0, tL + tR - 4), 0.0);
    EXPECT_EQ(peakIn(l[0], 0, tL + settle) / 100, (tL + 4) / 100);
    EXPECT_EQ(peakIn(l[1], 0, tL + tR + settle) / 100, (tL + tR + 4) / 100);
    EXPECT_EQ(peakIn(l[0], tL + settle, 2 * tL + tR + settle) / 100, (2 * tL + tR + 4) / 100);
}

TEST(EchovanDSP, MixGivesDryAndWetTheirGains) {
    const int frames = 12000;
    const Channels in = noise(2, frames, 0.3f, 12);
    EchovanParams p = plainEcho(50.0f, 40.0f);
    EchovanDSP wetDsp;
    wetDsp.prepare(static_cast<float>(kRate));
    const Channels wet = run(wetDsp, p, in);
    struct Case {
        float mix;
        double dry, wet;
    };
    for (const Case c : {Case{0.0f, 1.0, 0.0}, Case{50.0f, 1.0, 1.0}, Case{25.0f, 1.0, 0.5},
                         Case{75.0f, 0.5, 1.0}}) {
        SCOPED_TRACE(c.mix);
        p.mix = c.mix;
        EchovanDSP dsp;
        dsp.prepare(static_cast<float>(kRate));
        const Channels out = run(dsp, p, in);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; i += 7)
                EXPECT_NEAR(out[ch][i], c.dry * in[ch][i] + c.wet * wet[ch][i], 2e-6) << i;
    }
}

TEST(EchovanDSP, DuckingFollowsTheInputLevelAboveMinus50Dbfs) {
    for (const float level : {1.0f, 0.1f, 0.01f, 0.001f}) {
        SCOPED_TRACE(level);
        EchovanParams p = plainEcho(100.0f, 0.0f);
        p.duck = 100.0f;
        EchovanDSP dsp;
        dsp.prepare(static_cast<float>(kRate));
        run(dsp, p, Channels(2, std::vector<float>(24000, level)));
        const double expected = -0.4 * std::clamp(20 * std::log10(double(level)) + 50.0, 0.0, 50.0);
        EXPECT_NEAR(dsp.duckDb, expected, 0.01);
    }
}

TEST(EchovanDSP, FreezeRepeatsUnfilteredAtUnityAndIgnoresInput) {
    const int period = 4800;
    const int frames = 16 * period;
    const int freezeAt = 2 * period;
    EchovanParams p; // default cuts: an unbypassed filter would lose level on every pass
    p.timeLMs = p.timeRMs = 100.0f;
    p.pingPong = 0;
    p.mod = 0.0f;
    p.mix = 100.0f;
    p.duck = 0.0f;
    EchovanParams frozen = p;
    frozen.freeze = 1.0f;
    Channels quiet = noise(2, frames, 0.01f, 13);
    Channels loud = quiet;
    for (int c = 0; c < 2; ++c)
        for (int i = freezeAt + 6 * period; i < frames; ++i) { // the freeze has settled
            quiet[c][i] = 0.0f;
            loud[c][i] = 0.3f;
        }
    EchovanDSP a, b;
    a.prepare(static_cast<float>(kRate));
    b.prepare(static_cast<float>(kRate));
    const Channels qa = runSwitching(a, p, frozen, quiet, freezeAt);
    const Channels lb = runSwitching(b, p, frozen, loud, freezeAt);
    double level = 0;
    for (int i = 8 * period; i < frames; ++i) {
        level = std::max(level, double(std::fabs(qa[0][i])));
        EXPECT_NEAR(qa[0][i], qa[0][i - period], 2e-5f) << i;
        EXPECT_NEAR(lb[1][i], qa[1][i], 1e-5f) << i;
    }
    EXPECT_GT(level, 0.002);
}

TEST(EchovanDSP, TimeChangesCrossfadeOneAtATime) {
    const int ms = 48; // samples per ms
    EchovanParams p = plainEcho(375.0f, 50.0f);
    EchovanDSP dsp;
    dsp.prepare(static_cast<float>(kRate));
    const Channels block = noise(2, 64, 0.1f, 14);
    run(dsp, p, block);
    EXPECT_FLOAT_EQ(dsp.taps[0].delayNow, 375.0f * ms);

    p.timeLMs = p.timeRMs = 375.0f + 0.4f / ms; // 0.4 sample
    run(dsp, p, block);
    EXPECT_FALSE(dsp.taps[0].fading);

    p.timeLMs = p.timeRMs = 500.0f;
    run(dsp, p, block);
    EXPECT_TRUE(dsp.taps[0].fading);
    EXPECT_FLOAT_EQ(dsp.taps[0].delayNext, 500.0f * ms);

    p.timeLMs = p.timeRMs = 600.0f; // waits for the running 30 ms fade
    const Channels rest(2, std::vector<float>(1440 - 64 - 32, 0.0f));
    run(dsp, p, rest);
    EXPECT_TRUE(dsp.taps[1].fading);
    EXPECT_FLOAT_EQ(dsp.taps[1].delayNext, 500.0f * ms);
    run(dsp, p, Channels(2, std::vector<float>(32, 0.0f)));
    EXPECT_FALSE(dsp.taps[1].fading);
    EXPECT_FLOAT_EQ(dsp.taps[1].delayNow, 500.0f * ms);
    run(dsp, p, block);
    EXPECT_TRUE(dsp.taps[1].fading);
    EXPECT_FLOAT_EQ(dsp.taps[1].delayNext, 600.0f * ms);

    dsp.reset();
    p.timeLMs = p.timeRMs = 700.0f;
    run(dsp, p, block);
    EXPECT_FALSE(dsp.taps[0].fading);
    EXPECT_FLOAT_EQ(dsp.taps[0].delayNow, 700.0f * ms);
}

TEST(EchovanDSP, CubicReadInterpolatesBetweenSamples) {
    std::vector<float> line(64);
    for (int i = 0; i < 64; ++i)
        line[i] = 0.25f * static_cast<float>(i); // a ramp
    const int w = 50;
    // On a ramp the cubic read is exact, 44.1 samples back reads the ramp there.
    EXPECT_NEAR(EchovanDSP::readCubic(line.data(), 63, w, 44.1f), 0.25 * (w - 44.1), 1e-5);
    // Reads never come closer than 2 samples.
    EXPECT_EQ(EchovanDSP::readCubic(line.data(), 63, w, 1.3f), line[w - 2]);
    // Between samples of a parabola it follows the Catmull-Rom weights.
    for (int i = 0; i < 64; ++i)
        line[i] = static_cast<float>((i - 40) * (i - 40)) * 0.01f;
    const double t = 0.3, ym1 = line[w - 9], y0 = line[w - 10], y1 = line[w - 11],
                 y2 = line[w - 12];
    const double expected =
        0.5 * ((2 * y0) + (-ym1 + y1) * t + (2 * ym1 - 5 * y0 + 4 * y1 - y2) * t * t +
               (-ym1 + 3 * y0 - 3 * y1 + y2) * t * t * t);
    EXPECT_NEAR(EchovanDSP::readCubic(line.data(), 63, w, 10.3f), expected, 1e-5);
}

// The LFO's sines and cosines, taken four at a time where the processor allows, equal the
// library's calls to the bit: every float around the places where the way of working them out
// changes (2^-12, pi/4, each odd multiple of pi/4 up to 2 pi and beyond, 120) and a sweep over
// two whole cycles, in runs whose length is no multiple of four.
TEST(EchovanDSP, LfoSineAndCosineEqualTheLibrarysToTheBit) {
    std::vector<float> phases;
    const double pi = std::numbers::pi;
    const double edges[] = {0x1p-12, pi / 4, 3 * pi / 4, 5 * pi / 4, 7 * pi / 4, 9 * pi / 4, 120.0};
    for (const double edge : edges) {
        float up = static_cast<float>(edge), down = up;
        for (int k = 0; k < 300; ++k) {
            phases.insert(phases.end(), {up, -up, down, -down});
            up = std::nextafter(up, 1000.0f);
            down = std::nextafter(down, 0.0f);
        }
    }
    for (int i = 0; i <= 40000; ++i)
        phases.push_back(static_cast<float>(4 * pi * i / 40000));
    phases.push_back(0.0f);
    std::vector<float> sine(phases.size()), cosine(phases.size());
    for (size_t from = 0; from < phases.size(); from += 31) {
        const int len = static_cast<int>(std::min<size_t>(31, phases.size() - from));
        EchovanDSP::sinCos(phases.data() + from, sine.data() + from, cosine.data() + from, len);
    }
    int wrong = 0;
    for (size_t i = 0; i < phases.size(); ++i)
        if (std::bit_cast<std::uint32_t>(sine[i]) !=
                std::bit_cast<std::uint32_t>(std::sin(phases[i])) ||
            std::bit_cast<std::uint32_t>(cosine[i]) !=
                std::bit_cast<std::uint32_t>(std::cos(phases[i]))) {
            if (++wrong <= 5)
                ADD_FAILURE() << "phase " << phases[i] << ": " << sine[i] << " " << cosine[i]
                              << " against " << std::sin(phases[i]) << " " << std::cos(phases[i]);
        }
    EXPECT_EQ(wrong, 0);
}

// The LFO's phases, worked out a run at a time, are the float sums taken one after another, from
// anywhere in the cycle: at 0, just under each power of two and 2 pi, with the increments of
// common rates and one that lands exactly half a unit past a whole one between 4 and 8.
TEST(EchovanDSP, LfoPhasesAreTheStepwiseSums) {
    const double pi = std::numbers::pi;
    std::vector<float> incs;
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0})
        incs.push_back(static_cast<float>(2 * pi * 0.45 / rate));
    incs.push_back(123.5f * 0x1p-21f);
    std::vector<float> starts{0.0f, 1e-30f, 2 * std::numbers::pi_v<float>};
    for (const float edge : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 2 * std::numbers::pi_v<float>})
        for (int k = 1; k < 2000; k += 37)
            starts.push_back(edge - static_cast<float>(k) * 0x1p-22f);
    for (int k = 0; k < 500; ++k)
        starts.push_back(static_cast<float>(2 * pi * k / 500));
    for (const float inc : incs)
        for (const float start : starts)
            for (const int len : {1, 7, 32}) {
                float expected[32], got[32];
                float ph = start;
                for (int i = 0; i < len; ++i) {
                    ph += inc;
                    if (ph > 2 * std::numbers::pi_v<float>) ph -= 2 * std::numbers::pi_v<float>;
                    expected[i] = ph;
                }
                const float last = EchovanDSP::lfoPhases(start, inc, got, len);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(last), std::bit_cast<std::uint32_t>(ph))
                    << start << " + " << inc << " x " << len;
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ(got[i], expected[i]) << start << " + " << inc << ", step " << i;
            }
}

// The lines run a span of frames at a time, no longer than the shortest read reaches back: at
// 1 ms (8 samples at 8 kHz, 48 at 48 kHz) the spans split a chunk.
TEST(EchovanDSP, BlockSizeChangesNothingForEchoesShorterThanAChunk) {
    struct Case {
        float rate, timeMs;
        int pingPong;
    };
    for (const Case c :
         {Case{8000.0f, 1.0f, 0}, Case{48000.0f, 1.0f, 1}, Case{48000.0f, 375.0f, 0}}) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.timeMs);
        EchovanParams p = plainEcho(c.timeMs, 90.0f);
        p.mod = 100.0f;
        p.duck = 50.0f;
        p.autoGain = 1.0f;
        p.pingPong = c.pingPong;
        expectBlockSizeChangesNothing<EchovanDSP>(p, c.rate, 24000);
    }
}

TEST(EchovanDSP, WidthScalesTheWetSide) {
    EchovanParams p = plainEcho(20.0f, 40.0f);
    p.timeRMs = 31.0f;
    p.autoGain = 0.0f;
    expectWidthScalesTheWetSide<EchovanDSP>(p);
}

TEST(EchovanDSP, MonoInstanceGivesTheAverageOfTheEchoes) {
    EchovanParams p;
    p.width = 150.0f;
    p.timeRMs = 200.0f;
    expectMonoIsStereoMid<EchovanDSP>(p);
}

TEST(EchovanDSP, RendersInPlaceAndCopiesExtraChannels) {
    EchovanParams p;
    p.timeLMs = 20.0f;
    expectInPlaceAndExtraChannelsCopied<EchovanDSP>(p);
}

TEST(EchovanDSP, NonFiniteInputSamplesReadAsSilence) {
    EchovanParams p;
    p.timeLMs = p.timeRMs = 30.0f;
    p.freeze = 1.0f; // frozen lines would repeat a NaN forever
    p.autoGain = 1.0f;
    p.duck = 100.0f;
    EchovanDSP dsp;
    expectNonFiniteInputReadAsSilence(p, dsp);
    EXPECT_TRUE(std::isfinite(dsp.duckEnv) && std::isfinite(dsp.echoPower));
    EXPECT_TRUE(std::isfinite(dsp.loudness.makeupDb));
}

} // namespace
