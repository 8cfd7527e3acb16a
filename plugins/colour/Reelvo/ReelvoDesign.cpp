// Preparation, clearing and the coefficient designs of the tape machine engine.
#include "framework/dsp/CookbookBiquad.h"
#include "framework/dsp/EqPrototypes.h"
#include "plugins/colour/Reelvo/ReelvoDSP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

// Turns the sample rate and the machine settings into coefficients, time constants and a
// delay-line length, and puts the signal state back to rest. prepare() comes first: the design
// methods read frame.rate2x, and prepare() ends by marking the earlier designs stale and calling
// reset(). design() covers what follows from speed, machine and bias, while the bump, REPRO
// shelves and record peak have methods of their own, so a moving control does not repeat the
// core's calibration. The random generator's steps stand at the end.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using eq::gainAmplitude;
using eq::highShelf;
using eq::lowShelf;
using eq::peakingBell;

// `hz` is in hertz, whereas the callers build the prototype with its corner in radians per second,
// hence their kTwoPi factors.
Biquad matched(const Analog2& prototype, double rate, double hz) {
    Biquad q;
    q.designMatched(prototype, rate, hz);
    return q;
}

// One-pole coefficient 1 - exp(-1 / (t rate)) and pole exp(-1 / (t rate)).
float coefOf(double seconds, double rate) {
    // Computed in double because the exponential lies close to 1: 0.3 s at 96 kHz gives 1 -
    // exp(-1/28800), about 0.0000347.
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}
float poleOf(double seconds, double rate) {
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

constexpr double kButterworthQ = 0.7071;
constexpr double kWidthAllpassQ = 0.6;

} // namespace

ReelvoDSP::ReelvoDSP() {
    for (auto& h : core)
        h.alpha = 0.002;
}

void ReelvoDSP::prepare(float sampleRate) {
    frame.prepare(sampleRate);
    const float fs = frame.fs;
    const float rate2x = frame.rate2x;
    const double r2 = rate2x;

    for (int ch = 0; ch < kMaxChannels; ++ch) {
        hissHp[ch].set(300.0, r2);
        hfSplit[ch].set(2500.0, r2);
        crackleLp1[ch].set(900.0, r2);
        crackleLp2[ch].set(7000.0, r2);
        lowSat[ch].set(80.0, 30000.0, r2);
        dryStage[ch].set(80.0, 30000.0, r2);
        exciter[ch].set(r2);
    }
    const Biquad exciterHp = cookbook::highPass(9000.0, kButterworthQ, r2);
    exciterHp1.setCoefs(exciterHp);
    exciterHp2.setCoefs(exciterHp);
    // No peak until designRecPeak() supplies one.
    recPeak.setCoefs(Biquad{});

    for (int n = 0; n < 4; ++n)
        lfoStep[n] = kLfoHz[n] / rate2x;
    dropoutCoef = coefOf(0.012, r2);
    crackleDecay = poleOf(0.0004, r2);
    levelMsCoef = coefOf(0.3, r2);
    needle.set(fs);

    // The width stage runs at the host rate, so its filters and powCoef take fs, not r2.
    sideHp = midHp = cookbook::highPass(200.0, kButterworthQ, fs);
    ap650 = cookbook::allPass(650.0, kWidthAllpassQ, fs);
    ap2100 = cookbook::allPass(2100.0, kWidthAllpassQ, fs);
    ap5800 = cookbook::allPass(5800.0, kWidthAllpassQ, fs);
    powCoef = coefOf(0.25, fs);

    // The read offset leaves room for the deepest modulation with a safety factor of 2.1; the
    // lines hold the offset plus that excursion, so no read ever reaches the write point.
    const float wowDepth = rate2x * kDeepestWow / kWowRadPerSecond;
    const float flutterDepth = rate2x * kDeepestFlutter / kFlutterRadPerSecond;
    // With rate2x = 96000 the depths are about 570.4 and 10.7 samples, so centre is ceil(1220.3) +
    // 8 = 1229 and `needed` is 1814; the 8192 minimum then sets the length.
    centre = std::ceil(2.1f * (wowDepth + flutterDepth)) + 8.0f;
    const auto needed = static_cast<unsigned>(centre + wowDepth + flutterDepth) + 4u;
    const int length = static_cast<int>(std::max<unsigned>(kMinDelayLength, std::bit_ceil(needed)));
    for (auto& l : line)
        l.assign(static_cast<size_t>(length), 0.0f);
    // Works as an index mask because the length is a power of two, from bit_ceil or the minimum.
    lineMask = length - 1;

    forceDesigns();
    reset();
}

// The remembered values are ones no setting takes: -1 is no table index, and the shelves use 1e9
// because their decibel values can be negative.
void ReelvoDSP::forceDesigns() {
    designedSpeed = designedMachine = designedBias = -1;
    bumpCheck.remember(-1.0f);
    recPeakCheck.remember(-1.0f);
    reproLfCheck.remember(1e9f);
    reproHfCheck.remember(1e9f);
}

// Coefficients, design memory and line lengths stay, so no redesign is needed afterwards.
void ReelvoDSP::reset() {
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        core[ch].reset();
        for (auto* p : {&hfSplit[ch], &hissHp[ch], &hissLp[ch], &crackleLp1[ch], &crackleLp2[ch]})
            p->reset();
        lowSat[ch].reset();
        dryStage[ch].reset();
        exciter[ch].reset();
        // Must follow the exciter's reset(): the mean square starts at 1e-6, an RMS of 0.001,
        // instead of the value reset() leaves.
        exciter[ch].ms = 1e-6f;
        crackle[ch] = 0.0f;
        std::fill(line[ch].begin(), line[ch].end(), 0.0f);
    }
    for (auto* s :
         {&preEmphasis, &deEmphasis, &bumpPeak, &bumpDip, &lowCut, &hfLimit1, &hfLimit2, &biasTilt,
          &reproLfShelf, &reproHfShelf, &presence, &recPeak, &exciterHp1, &exciterHp2})
        s->reset();
    for (auto* s : {&sideHpState, &midHpState, &ap650State, &ap2100State, &ap5800State})
        s->fill(0.0);
    midPow = sidePow = 0.0f;
    writeIndex = 0;
    lfoPhase.fill(0.0f);
    drift = 0.0f;
    levelMs = 0.0f;
    needle.reset();
    dropoutCountdown = 0;
    dropoutGain = dropoutTarget = 1.0f;
    frame.reset();
}

// `speed`, `machine` and `bias` index tables unchecked, so they must be in range.
void ReelvoDSP::design(int speed, int machine, int bias) {
    const MachineRow& row = kMachines[machine];
    const SpeedRow& sp = kSpeeds[speed];
    const double r2 = frame.rate2x;

    const double c = biasedReversibility(row, bias);
    // Must precede the calibration below, whose scratch core copies these constants from core[0].
    for (auto& h : core) {
        h.a = row.a;
        h.k = row.k;
        h.c = c;
        h.T = 1.0 / r2;
    }
    const double preDb = row.preGainDb + sp.preOffsetDb;
    // Kept below the 2x Nyquist frequency: at rate2x = 96000 the cap is 43200 Hz.
    const double fHF = std::min(0.45 * r2, double(sp.hfLimitHz) * row.hfMult);

    // Small-signal calibration: 50 ms of a 1 kHz sine at 0.01 through a scratch core; the gain
    // over its second half is what the engine divides back out.
    Hysteresis scratch = core[0];
    scratch.reset();
    const int n = static_cast<int>(0.05 * r2);
    double sumY = 0.0, sumX = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = 0.01 * std::sin(kTwoPi * 1000.0 * i / r2);
        const double y = scratch.tick(x);
        // The first 25 of the 50 cycles only let the scratch core settle; at 96 kHz n is 4800 and
        // samples 2401 to 4799 count.
        if (i > n / 2) {
            sumY += y * y;
            sumX += x * x;
        }
    }
    smallSignalGain = std::sqrt(sumY / std::max(1e-30, sumX));

    const double fPres = kPresenceHz[machine];
    presence.setCoefs(
        matched(peakingBell(gainAmplitude(kPresenceDb[machine]), kTwoPi * fPres, 0.7), r2, fPres));
    for (auto& lp : hissLp)
        lp.set(std::max(1.0f, std::min(16000.0f, float(fHF))), r2);

    const double preHz = row.preCornerHz;
    const Biquad pre = matched(highShelf(gainAmplitude(preDb), kTwoPi * preHz, 0.6), r2, preHz);
    preEmphasis.setCoefs(pre);
    // The exact inverse of `pre`: numerator and denominator swap, and dividing by b0 brings the
    // leading denominator term back to 1. Any change to the pre-emphasis must pass through here,
    // or the two no longer cancel.
    deEmphasis.setCoefs(
        {1.0 / pre.b0, pre.a1 / pre.b0, pre.a2 / pre.b0, pre.b1 / pre.b0, pre.b2 / pre.b0});

    const double ips = kSpeedIps[speed];
    // At 15 ips the bracket is 1, giving 18 Hz times lfMult; at 7.5 ips it is 0.825, giving 14.85
    // Hz for lfMult = 1.
    const double lowCutHz = std::max(12.0, 18.0 * row.lfMult * (0.65 + 0.35 * ips / 15.0));
    lowCut.setCoefs(cookbook::highPass(lowCutHz, 0.6, r2));
    hfLimit1.setCoefs(cookbook::lowPass(fHF, 0.62, r2));
    hfLimit2.setCoefs(cookbook::lowPass(std::min(0.45 * r2, 1.6 * fHF), 0.55, r2));

    constexpr double kTiltHz = 6000.0;
    // Shelf amplitudes by bias: 0 lifts the highs, 2 lowers them, and 1 is flat and takes the
    // identity.
    constexpr std::array<double, 3> kTiltA = {1.0901844923851276, 1.0, 0.8912509381337456};
    biasTilt.setCoefs(bias == 1
                          ? Biquad{}
                          : matched(highShelf(kTiltA[bias], kTwoPi * kTiltHz, 0.7), r2, kTiltHz));
}

void ReelvoDSP::designBump(int speed, int machine, float amount) {
    const MachineRow& row = kMachines[machine];
    const double g = static_cast<double>(amount * row.bumpDb);
    // Under 0.01 dB, or for a negative gain, both sections become identities.
    if (g < 0.01) {
        bumpPeak.setCoefs(Biquad{});
        bumpDip.setCoefs(Biquad{});
        return;
    }
    const double fB = double(row.lfMult) * kSpeeds[speed].bumpHz;
    // The dip follows the peak: a 2 dB bump at 50 Hz brings a -0.7 dB dip at 115 Hz.
    const double fD = 2.3 * fB;
    bumpPeak.setCoefs(matched(peakingBell(gainAmplitude(g), kTwoPi * fB, 1.2), frame.rate2x, fB));
    bumpDip.setCoefs(
        matched(peakingBell(gainAmplitude(-0.35 * g), kTwoPi * fD, 1.4), frame.rate2x, fD));
}

void ReelvoDSP::designReproShelves(float reproLf, float hfDb) {
    constexpr double kLfHz = 100.0, kHfHz = 7000.0;
    reproLfShelf.setCoefs(
        std::fabs(reproLf) < 0.01f
            ? Biquad{}
            : matched(lowShelf(gainAmplitude(reproLf), kTwoPi * kLfHz, 0.7), frame.rate2x, kLfHz));
    reproHfShelf.setCoefs(
        std::fabs(hfDb) < 0.01f
            ? Biquad{}
            : matched(highShelf(gainAmplitude(hfDb), kTwoPi * kHfHz, 0.6), frame.rate2x, kHfHz));
}

void ReelvoDSP::designRecPeak(float rec) {
    constexpr double kHz = 2400.0;
    // 0.3 dB per unit of `rec`: 10 gives 3 dB, and below about 0.033 the section is an identity.
    const double g = 0.3 * rec;
    recPeak.setCoefs(
        g < 0.01 ? Biquad{}
                 : matched(peakingBell(gainAmplitude(g), kTwoPi * kHz, 0.5), frame.rate2x, kHz));
}

float ReelvoDSP::uniform() {
    return draw(rng);
}

// Each draw is a pure multiplication modulo kModulus, so j draws equal one multiplication by the
// j-th power.
std::uint32_t ReelvoDSP::leapMultiplier(int draws) {
    // kMultiplier^j mod (2^31 - 1) for j = 0 .. kMaxLeap.
    static constexpr auto kPowers = [] {
        std::array<std::uint32_t, kMaxLeap + 1> powers{1u};
        for (int j = 1; j <= kMaxLeap; ++j)
            powers[j] = productMod(powers[j - 1], kMultiplier);
        return powers;
    }();
    // Counts outside the table are clamped; 0 gives multiplier 1, which leaves the state
    // unchanged.
    return kPowers[std::clamp(draws, 0, kMaxLeap)];
}

// The state must not be 0, which would stay 0 for good. From 12345 the first step gives 595905495,
// returned as about 0.2775.
float ReelvoDSP::draw(std::uint32_t& state) {
    state = productMod(state, kMultiplier);
    return unit(state);
}

} // namespace orv
