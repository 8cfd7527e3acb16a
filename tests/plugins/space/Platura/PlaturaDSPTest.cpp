/*
 * Checks the Platura reverb engine against values worked out independently of it. A reference tank
 * in double precision supplies the expected decay time, and a length table supplies the delay
 * lines and output taps. The other tests compare runs of the engine with each other: wet with
 * mixed, frozen with differing inputs, out-of-range settings with their limits, delayed with
 * direct, and reset with new. An engine must be prepared with its sample rate before it runs, and
 * it carries its tail and smoothed settings from run to run, so comparisons use separate engines
 * or an explicit reset.
 */
#include "plugins/space/Platura/PlaturaDSP.h"
#include "plugins/space/SpaceEngineTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using orv::PlaturaDSP;
using orv::PlaturaParams;
using namespace spacetest;

namespace {

// Plain settings for measuring the tank: no damping, no modulation, cuts open, wet only.
PlaturaParams openTank(float decay) {
    // Settings not assigned here, such as width and freeze, keep their defaults.
    PlaturaParams p;
    p.preDelayMs = 0.0f;
    p.decay = decay;
    p.damp = 0.0f;
    p.mod = 0.0f;
    p.lowCut = 20.0f;
    p.highCut = 20000.0f;
    p.mix = 100.0f;
    return p;
}

// T30 of a stereo impulse response from its backward-integrated energy: twice the time between
// the -5 dB and -35 dB points.
template <class Sample>
double t30(const std::vector<Sample>& l, const std::vector<Sample>& r, double rate) {
    // The extra last element stays zero, so each entry is the energy from its sample to the end,
    // and the search below always finds a level it can stop at.
    std::vector<double> e(l.size() + 1, 0.0);
    for (size_t i = l.size(); i-- > 0;)
        e[i] = e[i + 1] + double(l[i]) * l[i] + double(r[i]) * r[i];
    auto crossing = [&](double db) {
        // Energy falls by a factor of ten for 10 dB, hence the division by 10 and not 20.
        const double level = e[0] * std::pow(10.0, db / 10.0);
        size_t i = 0;
        while (i < e.size() && e[i] > level)
            ++i;
        return static_cast<double>(i) / rate;
    };
    // A curve that passes -5 dB at 0.1 s and -35 dB at 1.1 s fell 30 dB in 1 s, which gives 2 s
    // for 60 dB.
    return 2.0 * (crossing(-35.0) - crossing(-5.0));
}

// The tank as written, in double, at a fixed decay with no damping cut, no modulation and no
// cut filters: the reference the engine's decay is measured against.
struct ReferenceTank {
    // A ring buffer whose w is the next slot to write, so ago(1) is the newest sample. The 8 spare
    // slots leave room for a tap as long as the line, which reads one slot further back.
    struct Line {
        std::vector<double> v;
        size_t w = 0;
        int len = 1;
        explicit Line(int length) : v(static_cast<size_t>(length) + 8, 0.0), len(length) {}
        double ago(int n) const { return v[(w + v.size() - static_cast<size_t>(n)) % v.size()]; }
        double delay(double x) {
            // Reading before the push makes the delay exactly len frames; after it, the same read
            // would come one frame short.
            const double y = ago(len);
            push(x);
            return y;
        }
        double allpass(double x, double k) {
            const double d = ago(len);
            const double s = x - k * d;
            push(s);
            return d + k * s;
        }
        void push(double x) {
            v[w] = x;
            w = (w + 1) % v.size();
        }
        // The frame's own sample is already at ago(1) by then, so n frames before it is ago(n +
        // 1).
        double tap(int n) const { return ago(n + 1); } // after this frame's write
    };

    double scale;
    std::vector<Line> lines;
    double g;
    double dampCoef;
    double dampA = 0, dampB = 0, feedbackB = 0;

    // Rounds to the nearest sample and never gives zero, which would make a line read the slot it
    // is about to overwrite. At 48 kHz the scale is 1.6128, so 142 becomes 229.
    static int scaled(int len, double s) { return std::max(1, static_cast<int>(len * s + 0.5)); }

    ReferenceTank(double rate, double decay) : scale(rate / 29761.0) {
        // The order matters because step() addresses lines by index: 0 to 3 diffuse the input, 4
        // to 7 are the first half of the tank and 8 to 11 the second.
        for (int len : {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163})
            lines.emplace_back(scaled(len, scale));
        // One round of the tank applies g four times, which at a decay of 1 s loses 4 x 20 x
        // 0.5442 = 43.5 dB. The eight tank lines add up to 21589 samples at 29761 Hz, or 0.725 s,
        // so the loss is about 60 dB in the decay time.
        g = std::pow(10.0, -0.5442 / decay);
        // Holding the cut below half the sample rate keeps the tangent short of its pole and
        // positive. At 8 kHz the limit is 3920 Hz.
        const double t = std::tan(std::numbers::pi * std::min(20000.0, 0.49 * rate) / rate);
        dampCoef = t / (1.0 + t);
    }

    static double sat(double u) {
        // Small inputs come out doubled, which undoes the 0.5 at both callers, so a quiet signal
        // passes at unity gain. At the clamp the result is 6 x 36 / 108 = 2, so the output stays
        // within -2 and 2.
        u = std::clamp(u, -3.0, 3.0);
        return 2.0 * u * (27.0 + u * u) / (27.0 + 9.0 * u * u);
    }
    static double lowpass(double x, double& s, double G) {
        // A trapezoidal one-pole filter whose state s belongs to the caller, one for each half of
        // the tank. A constant input settles with s equal to x, so the filter takes nothing from
        // the lowest frequencies.
        const double v = (x - s) * G, y = s + v;
        s = y + v;
        return y;
    }
    // The tank's modulated allpass at zero excursion: a plain allpass of gain -0.7.
    static double tankAllpass(Line& l, double x) {
        const double d = l.ago(l.len);
        const double v = x + 0.7 * d;
        l.push(v);
        return d - 0.7 * v;
    }

    std::array<double, 2> step(double in) {
        // A longer decay raises this gain, within limits: at 1 s g is 0.286 and k2 is 0.436, while
        // at 2 s g is 0.534 and k2 stops at 0.5.
        const double k2 = std::clamp(g + 0.15, 0.25, 0.5);
        double x = in;
        const double gains[4] = {0.75, 0.75, 0.625, 0.625};
        for (int k = 0; k < 4; ++k)
            x = lines[k].allpass(x, gains[k]);
        // The halves form one loop: this one takes what the second half gave on the previous
        // frame, and the second takes this half's output from the same frame. Both also receive
        // the diffused input.
        double v = tankAllpass(lines[4], sat(0.5 * (feedbackB + x)));
        v = lowpass(lines[5].delay(v), dampA, dampCoef) * g;
        v = lines[6].allpass(v, k2);
        const double halfA = lines[7].delay(v) * g;
        v = tankAllpass(lines[8], sat(0.5 * (halfA + x)));
        v = lowpass(lines[9].delay(v), dampB, dampCoef) * g;
        v = lines[10].allpass(v, k2);
        feedbackB = lines[11].delay(v) * g;
        // The taps are read after every line has been written for this frame, which is what tap()
        // counts on. Each side adds and subtracts seven taps drawn from both halves.
        auto t = [&](int line, int offset) { return lines[line].tap(scaled(offset, scale)); };
        const double l = t(9, 266) + t(9, 2974) - t(10, 1913) + t(11, 1996) - t(5, 1990) -
                         t(6, 187) - t(7, 1066);
        const double r =
            t(5, 353) + t(5, 3627) - t(6, 1228) + t(7, 2673) - t(9, 2111) - t(10, 335) - t(11, 121);
        return {l, r};
    }
};

TEST(PlaturaDSP, LinesAndTapsFollowTheReferenceTableAtAnyRate) {
    for (double rate : {29761.0, 96000.0}) {
        SCOPED_TRACE(rate);
        PlaturaDSP dsp;
        dsp.prepare(static_cast<float>(rate));
        const double s = rate / 29761.0;
        auto expected = [&](int len) { return std::max(1, static_cast<int>(len * s + 0.5)); };
        const int table[] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
        // The table has to follow the engine's own line order, since lengths are compared index by
        // index.
        for (int i = 0; i < PlaturaDSP::kLines; ++i) {
            EXPECT_EQ(dsp.lines[i].length, expected(table[i])) << i;
            EXPECT_GE(static_cast<int>(dsp.lines[i].buffer.size()), dsp.lines[i].length + 4);
        }
        // At this rate the scale is exactly 1, so the bare table numbers must appear. This holds
        // the engine to them without going through the rounding formula.
        if (rate == 29761.0) {
            EXPECT_EQ(dsp.lines[PlaturaDSP::kDelayB1].length, 4217);
            EXPECT_EQ(dsp.leftOffsets[1], 2974);
            EXPECT_EQ(dsp.rightOffsets[6], 121);
        }
        const int left[] = {266, 2974, 1913, 1996, 1990, 187, 1066};
        const int right[] = {353, 3627, 1228, 2673, 2111, 335, 121};
        for (int i = 0; i < PlaturaDSP::kTaps; ++i) {
            EXPECT_EQ(dsp.leftOffsets[i], expected(left[i]));
            EXPECT_EQ(dsp.rightOffsets[i], expected(right[i]));
        }
        // The modulated allpasses hold their length plus the deepest excursion.
        const int e = static_cast<int>(std::ceil(32.0 * s));
        EXPECT_GE(static_cast<int>(dsp.lines[PlaturaDSP::kModAllpassB].buffer.size()),
                  expected(908) + e + 8);
        // The longest pre-delay is 2000 ms, so 2.1 s leaves a margin beyond the furthest read.
        EXPECT_GE(static_cast<int>(dsp.preDelay.buffer.size()), static_cast<int>(2.1 * rate) + 8);
    }
}

TEST(PlaturaDSP, DecayTimeMatchesTheTankWrittenInDouble) {
    const double rate = 48000.0;
    for (float decay : {1.0f, 2.0f, 5.0f}) {
        SCOPED_TRACE(decay);
        // The run outlasts the decay, 1.95 s for a decay of 1 s, so that cutting off the tail
        // hardly changes the energy left at the -35 dB point.
        const int frames = static_cast<int>((1.35 * decay + 0.6) * rate);
        const float amp = 0.1f;

        ReferenceTank ref(rate, decay);
        std::vector<double> rl(frames), rr(frames);
        for (int i = 0; i < frames; ++i) {
            // The reference takes a single input, so it gets the same amplitude that both engine
            // channels receive. The level matters because the tank saturates; 0.1 stays in its
            // nearly linear part.
            const auto y = ref.step(i == 0 ? amp : 0.0);
            rl[i] = y[0];
            rr[i] = y[1];
        }
        const double expected = t30(rl, rr, rate);

        PlaturaDSP dsp;
        dsp.prepare(static_cast<float>(rate));
        const Channels r = run(dsp, openTank(decay), impulse(frames, amp, amp));
        const double measured = t30(r[0], r[1], rate);
        // The allpasses' delays make the tank ring a little longer than DECAY.
        EXPECT_GT(expected, decay);
        EXPECT_NEAR(measured, expected, 0.08 * expected);
    }
}

// Each line runs a span of frames at a time; at 8 kHz the shortest diffuser (29 samples) and
// tap (33) are shorter than a 32-frame chunk, so the spans must split there.
TEST(PlaturaDSP, BlockSizeChangesNothingWhereLinesAreShorterThanAChunk) {
    PlaturaParams p = openTank(5.0f);
    p.mod = 100.0f;
    p.mix = 50.0f;
    p.autoGain = 1.0f;
    for (float rate : {8000.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        expectBlockSizeChangesNothing<PlaturaDSP>(p, rate, 6000);
    }
}

TEST(PlaturaDSP, MixBlendsDryAndWetWithTheirGainLaws) {
    const int frames = 4000;
    const auto in = noise(2, frames, 0.3f, 1);
    PlaturaParams p;
    p.mix = 100.0f;
    PlaturaDSP wetDsp;
    wetDsp.prepare(48000.0f);
    const Channels wetRun = run(wetDsp, p, in);
    const double wetDryGain = std::cos(std::numbers::pi / 2);
    for (float mix : {0.0f, 50.0f}) {
        SCOPED_TRACE(mix);
        p.mix = mix;
        PlaturaDSP dsp;
        dsp.prepare(48000.0f);
        const Channels r = run(dsp, p, in);
        const double m = mix / 100.0;
        const double dry = std::cos(m * std::numbers::pi / 2);
        // At a mix of 50 the dry gain is 0.7071 and the wet gain 1.4 x 0.5 = 0.7.
        const double wet = 1.4 * std::pow(std::sin(m * std::numbers::pi / 2), 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; i += 7) {
                // The fully wet run has a wet gain of 1.4, so dividing by it gives the reverb at
                // unity. The cosine of pi/2 is not quite zero in double, so its trace of dry
                // signal is taken out first.
                const double wetOnly = (wetRun[c][i] - wetDryGain * in[c][i]) / 1.4;
                EXPECT_NEAR(r[c][i], dry * in[c][i] + wet * wetOnly, 2e-6) << i;
            }
    }
    EXPECT_NEAR(std::cos(0.5 * std::numbers::pi / 2), 0.7071, 1e-4);
}

TEST(PlaturaDSP, WidthScalesTheWetSide) {
    PlaturaParams p = openTank(1.5f);
    p.autoGain = 0.0f;
    expectWidthScalesTheWetSide<PlaturaDSP>(p);
}

TEST(PlaturaDSP, MonoInstanceGivesTheStereoMid) {
    PlaturaParams p;
    p.width = 150.0f;
    expectMonoIsStereoMid<PlaturaDSP>(p);
}

// RMS of both channels over [from, to) seconds.
double rms(const Channels& r, double rate, double from, double to) {
    // Needs a window that is not empty and lies within the signal, as neither is checked.
    double sum = 0;
    const int a = static_cast<int>(from * rate), b = static_cast<int>(to * rate);
    for (int i = a; i < b; ++i)
        sum += r[0][i] * r[0][i] + r[1][i] * r[1][i];
    return std::sqrt(sum / (2.0 * (b - a)));
}

TEST(PlaturaDSP, FreezeHoldsTheTailAndIgnoresInput) {
    const double rate = 48000.0;
    const int frames = static_cast<int>(4.0 * rate);
    const int freezeAt = static_cast<int>(0.5 * rate);
    auto quietAfter = noise(2, frames, 0.3f, 3);
    auto loudAfter = quietAfter;
    // The inputs part only 0.3 s after the freeze, at 0.8 s, when the smoothed freeze has had time
    // to close the input. Both runs therefore hold the same tail.
    for (int i = freezeAt + static_cast<int>(0.3 * rate); i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            quietAfter[c][i] = 0.0f;
            loudAfter[c][i] *= 3.0f;
        }
    PlaturaParams p;
    p.mix = 100.0f;
    p.decay = 0.5f;
    PlaturaParams frozen = p;
    frozen.freeze = 1.0f;
    auto render = [&](const Channels& in) {
        PlaturaDSP dsp;
        dsp.prepare(static_cast<float>(rate));
        return runSwitching(dsp, p, frozen, in, freezeAt);
    };
    const Channels quiet = render(quietAfter);
    const Channels loud = render(loudAfter);
    const double early = rms(quiet, rate, 1.0, 1.5);
    const double late = rms(quiet, rate, 3.5, 4.0);
    // The tail must be clearly audible, or the level ratio below would compare near silence with
    // itself.
    EXPECT_GT(early, 0.01);
    EXPECT_NEAR(20 * std::log10(late / early), 0.0, 0.5); // a DECAY of 0.5 s would fall 360 dB
    // Once frozen, three times louder input leaves the tail as it was: what still gets in is the
    // smoothed freeze amount's last float step, about -144 dB, summed by the lossless tank.
    for (int i = static_cast<int>(1.0 * rate); i < frames; i += 101)
        EXPECT_NEAR(loud[0][i], quiet[0][i], 2e-4f) << i;
}

TEST(PlaturaDSP, SettingsBeyondTheirRangesActAsTheLimits) {
    struct Case {
        const char* what;
        PlaturaParams outside, limit;
    };
    PlaturaParams base;
    base.mix = 100.0f;
    base.mod = 0.0f;
    auto with = [&](auto field, float v) {
        PlaturaParams q = base;
        q.*field = v;
        return q;
    };
    const Case cases[] = {
        {"decay below", with(&PlaturaParams::decay, 0.1f), with(&PlaturaParams::decay, 0.4f)},
        {"decay above", with(&PlaturaParams::decay, 90.0f), with(&PlaturaParams::decay, 60.0f)},
        {"pre-delay", with(&PlaturaParams::preDelayMs, 3000.0f),
         with(&PlaturaParams::preDelayMs, 2000.0f)},
        {"damp", with(&PlaturaParams::damp, 130.0f), with(&PlaturaParams::damp, 100.0f)},
        {"width", with(&PlaturaParams::width, 300.0f), with(&PlaturaParams::width, 150.0f)},
    };
    // Longer than the 2000 ms pre-delay: 110400 frames against 96000 leave 14400 with reverb in
    // them. A shorter input would give two silent outputs that match whatever the limit.
    const auto in = noise(2, static_cast<int>(2.3 * 48000), 0.3f, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaturaDSP a, b;
        a.prepare(48000.0f);
        b.prepare(48000.0f);
        const Channels ra = run(a, c.outside, in), rb = run(b, c.limit, in);
        // Exact equality holds because a setting held to its limit leads to the same arithmetic as
        // the limit itself.
        EXPECT_EQ(ra, rb);
    }
}

TEST(PlaturaDSP, PreDelayShiftsTheWholeReverb) {
    const int frames = 12000;
    const auto in = noise(2, frames, 0.3f, 5);
    PlaturaParams p = openTank(2.0f);
    PlaturaDSP direct, delayed;
    direct.prepare(48000.0f);
    delayed.prepare(48000.0f);
    const Channels a = run(direct, p, in);
    p.preDelayMs = 10.0f; // 480 samples
    const Channels b = run(delayed, p, in);
    // The match needs the modulation off, as openTank() leaves it. A moving delay would be at
    // another point of its swing 480 samples later, and the shifted outputs would differ.
    for (int i = 480; i < frames; i += 3)
        EXPECT_NEAR(b[1][i], a[1][i - 480], 1e-4f) << i;
}

TEST(PlaturaDSP, ResetClearsEverythingAndStartsAtTheTargets) {
    const auto in = noise(2, 9000, 0.3f, 6);
    PlaturaParams before;
    before.freeze = 1.0f;
    before.autoGain = 1.0f;
    PlaturaParams after;
    // These differ from the settings of the first run, so a smoother still gliding from its old
    // value after the reset would make the two outputs differ.
    after.mix = 100.0f;
    after.width = 0.0f;
    after.highCut = 2000.0f;
    PlaturaDSP used, fresh;
    used.prepare(48000.0f);
    fresh.prepare(48000.0f);
    run(used, before, in);
    used.reset();
    EXPECT_EQ(used.tailPower, 0.0f);
    EXPECT_EQ(used.loudness.makeupDb, 0.0f);
    EXPECT_EQ(run(used, after, in), run(fresh, after, in));
}

TEST(PlaturaDSP, RendersInPlaceAndCopiesExtraChannels) {
    expectInPlaceAndExtraChannelsCopied<PlaturaDSP>(PlaturaParams{});
}

TEST(PlaturaDSP, NonFiniteInputSamplesReadAsSilence) {
    PlaturaParams p;
    p.freeze = 1.0f; // a frozen tank would keep a NaN forever
    p.autoGain = 1.0f;
    PlaturaDSP dsp;
    expectNonFiniteInputReadAsSilence(p, dsp);
    // The running powers feed back into themselves, so one NaN would stay in them. They are
    // checked directly as well as through the output.
    EXPECT_TRUE(std::isfinite(dsp.tailPower) && std::isfinite(dsp.inputPower));
    EXPECT_TRUE(std::isfinite(dsp.loudness.makeupDb));
}

} // namespace
