#include "plugins/colour/Reelvo/ReelvoDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;

using namespace reelvo;

// A control clamped to its parameter's range; NaN reads as `ifNaN`.
float ranged(float v, Param id, float ifNaN) {
    return v == v ? clampToRange(kParams[id], v) : ifNaN;
}
// The REC LEVEL, WOW & FLUTTER, NOISE and HEAD BUMP controls: NaN and negative values count as 0.
float fromZero(float v, Param id) {
    return ranged(v, id, 0.0f);
}
int position(int v, Param id) {
    return std::clamp(v, 0, static_cast<int>(kParams[id].maxValue));
}

// Four-point Hermite interpolation between y0 and y1 at t in [0, 1).
float hermite(float ym1, float y0, float y1, float y2, float t) {
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// Whether a blend takes a walk (or nullptr).
template <class Walker>
constexpr bool kWalks = !std::is_same_v<std::decay_t<Walker>, std::nullptr_t>;

// Four samples of each of two channels, as doubles, into four rows of the two side by side:
// rows[i] = {c0[i], c1[i]}.
[[gnu::always_inline]] inline void storeChannelRows(Double2* rows, Double4 c0, Double4 c1) {
    const Double4 first = __builtin_shufflevector(c0, c1, 0, 4, 1, 5);
    const Double4 second = __builtin_shufflevector(c0, c1, 2, 6, 3, 7);
    __builtin_memcpy(rows, &first, sizeof first);
    __builtin_memcpy(rows + 2, &second, sizeof second);
}

constexpr float kExciterLevel = 0.2f;
constexpr float kLowSatGain = 2.6f;
constexpr float kNeedleGain = 5.623413f; // +15 dB
constexpr float kWidthMax = 0.3f;

} // namespace

// Constants of one call and one span.
struct ReelvoDSP::Block {
    int nch;
    bool autoOn;
    float wowDepth;
    float flutterDepth;
    float inGain;
    double drive;
    float driveF;
    double norm;
    float hiss;
    float wowScale;
    float y;  // dropout and crackle activity
    float pC; // crackle chance per channel and 2x sample
    float pD; // dropout chance per 2x sample
    float crackleSize;
    float kx; // exciter gain
    float width;
};

void ReelvoDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const ReelvoParams& p) {
    if (channels <= 0 || frames <= 0) return;
    Block b{};
    b.nch = std::min(channels, kMaxChannels);

    const int speed = position(p.speed, kSpeed);
    const int machine = position(p.machine, kMachine);
    const int bias = position(p.bias, kBias);
    if (speed != designedSpeed || machine != designedMachine || bias != designedBias) {
        design(speed, machine, bias);
        designedSpeed = speed;
        designedMachine = machine;
        designedBias = bias;
        bumpCheck.remember(-1.0f);
    }
    const MachineRow& row = kMachines[machine];
    const SpeedRow& sp = kSpeeds[speed];
    const float calDb = p.cal <= 0 ? -6.0f : (p.cal == 1 ? -3.0f : 0.0f);

    const float rec = fromZero(p.rec, kRecLevel);
    const float recDb = rec <= 5.0f ? (rec - 5.0f) * 2.4f : (rec - 5.0f) * 0.48f;
    const float wowAmt = 0.1f * fromZero(p.wow, kWow);
    const float noiseAmt = 0.1f * fromZero(p.noise, kNoise);
    const float bumpAmt = 0.4f + 0.1f * fromZero(p.bump, kHeadBump);
    const float mix = ranged(p.mix, kMix, 100.0f) / 100.0f;
    const float levelOut = ranged(p.levelOut, kLevelOut, 0.0f);
    const float reproLf = ranged(p.reproLf, kReproLf, 0.0f);
    const float hfDb = ranged(p.reproHf, kReproHf, 0.0f) + 6.0f;

    if (std::fabs(reproLf - reproLfCheck.designedFrom) > 0.01f ||
        std::fabs(hfDb - reproHfCheck.designedFrom) > 0.01f) {
        designReproShelves(reproLf, hfDb);
        reproLfCheck.remember(reproLf);
        reproHfCheck.remember(hfDb);
    }
    b.autoOn = p.autoGain >= 0.5f;

    const float rate2x = frame.rate2x;
    if (!frame.primed) {
        recSm = rec;
        recDbSm = recDb;
        wowAmtSm = wowAmt;
        noiseAmtSm = noiseAmt;
        bumpAmtSm = bumpAmt;
        mixSm = mix;
        levelOutSm = levelOut;
        frame.primed = true;
    }

    const float biasDb = bias == 0 ? 1.5f : (bias == 1 ? 0.0f : -1.5f);
    b.wowDepth = row.wowPct * 0.01f * sp.wowFactor * rate2x / kWowRadPerSecond;
    b.flutterDepth = row.flutterPct * 0.01f * sp.wowFactor * rate2x / kFlutterRadPerSecond;
    b.drive = std::pow(10.0, (row.driveDb + calDb + biasDb) / 20.0);
    b.driveF = static_cast<float>(b.drive);
    b.norm = 1.0 / (b.drive * smallSignalGain);
    b.kx = std::pow(10.0f, row.exciterDb / 20.0f) - 1.0f;

    const auto plan = [&](int remaining) {
        const float c = frame.smoothCoef;
        ParamSmoother::advanceChunk(recDbSm, recDb, c);
        ParamSmoother::advanceChunk(wowAmtSm, wowAmt, c);
        ParamSmoother::advanceChunk(noiseAmtSm, noiseAmt, c);
        ParamSmoother::advanceChunk(recSm, rec, c);
        ParamSmoother::advanceChunk(bumpAmtSm, bumpAmt, c);
        ParamSmoother::advanceChunk(mixSm, mix, c);
        ParamSmoother::advanceChunk(levelOutSm, levelOut, c);

        if (recPeakCheck.due(recSm, 0.02f)) designRecPeak(recSm);
        b.width = kWidthMax * std::clamp((recSm - 5.0f) / 5.0f, 0.0f, 1.0f);
        if (bumpCheck.due(bumpAmtSm, 0.002f)) designBump(speed, machine, bumpAmtSm);

        b.inGain = std::pow(10.0f, recDbSm / 20.0f);
        b.hiss = noiseAmtSm > 0.0001f
                     ? std::pow(10.0f,
                                (row.hissDb - calDb + 30.0f * std::log10(noiseAmtSm) + sp.hissDb) /
                                    20.0f)
                     : 0.0f;
        b.wowScale = std::pow(wowAmtSm, 1.3f);
        b.y = std::pow(std::clamp((wowAmtSm - 0.3f) / 0.7f, 0.0f, 1.0f), 1.3f);
        b.pC = 7.0f * b.y / rate2x;
        b.pD = 0.45f * b.y / rate2x;
        b.crackleSize = 0.6f * b.y + 0.4f;

        // The next chunks (up to a span's) run with this one when a chunk's smoothing would
        // leave every value's bits as they are: their designs are then not due and their
        // constants are this chunk's.
        const auto rests = [c](float value, float target) {
            float next = value;
            ParamSmoother::advanceChunk(next, target, c);
            return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value);
        };
        const bool still = rests(recDbSm, recDb) && rests(wowAmtSm, wowAmt) &&
                           rests(noiseAmtSm, noiseAmt) && rests(recSm, rec) &&
                           rests(bumpAmtSm, bumpAmt) && rests(mixSm, mix) &&
                           rests(levelOutSm, levelOut);
        constexpr int kChunk = Oversampled2x::kChunkFrames;
        return std::min(still ? Oversampled2x::kSpanFrames : kChunk, remaining);
    };
    frame.forEachSpan(in, b.nch, frames, plan,
                      [&](int start, int length) { runSpan(out, start, length, b); });
}

// A span runs stage by stage over its 2x samples, each stage a short loop whose recursions
// overlap from sample to sample: the random stage (drift, dropouts, hiss and crackle, which take
// nothing from the signal, so the generator's sequence is that of a sample-by-sample walk; without
// wow, flutter and activity it runs inside the blend, beside the low band's split), the
// transport, the record path with the core, the playback sections, the blend and output gain, and
// the host-rate end.
ORV_SIMD_CLONES void ReelvoDSP::runSpan(float* const* out, int start, int length, const Block& b) {
    const int nch = b.nch;
    const int n2 = 2 * length;
    std::array<std::array<float, Oversampled2x::kSpanFrames>, kMaxChannels> x;
    for (int ch = 0; ch < nch; ++ch)
        for (int k = 0; k < length; ++k)
            x[ch][k] = frame.chunkIn[ch][k] * b.inGain;
    const std::array<const float*, kMaxChannels> upIn{x[0].data(), x[1].data()};
    const std::array<float*, kMaxChannels> upOut{run.in[0].data(), run.in[1].data()};
    frame.upBlock(upIn.data(), upOut.data(), nch, length);

    // Record: pre-emphasis, high-frequency saturation, the magnetic core; its results, scaled to
    // the small-signal calibration, go through the playback sections and on through the
    // exciter's high-pass and its followers inside the core's loop. Without wow and flutter the
    // delay line reads no delay and there is no activity: the random stage then runs in the
    // blend, beside the low band's split.
    const bool walkInBlend = b.wowScale == 0.0f && !(b.y > 0.0f);
    if (!walkInBlend) transportAndNoise(n2, b);
    delayLine(n2, nch, b.wowScale == 0.0f);
    saturateHighs(n2, b);
    tickPairs(core[0], core[1], run.v.data(), n2,
              {{&deEmphasis, &bumpPeak, &bumpDip, &lowCut, &hfLimit1, &hfLimit2, &biasTilt,
                &reproLfShelf, &reproHfShelf, &presence, &recPeak, &exciterHp1, &exciterHp2},
               b.norm,
               run.hp.data(),
               exciter.data(),
               b.nch,
               {run.y[0].data(), run.y[1].data()},
               {run.h[0].data(), run.h[1].data()},
               {run.env[0].data(), run.env[1].data()},
               {run.rms[0].data(), run.rms[1].data()}});

    if (walkInBlend)
        blendAndWalk(n2, b);
    else
        blend(n2, b);

    // Output gain and noise.
    std::array<float, kSpan2x> gains;
    frame.outputGains(run.dry.data(), run.v.data(), n2, nch, b.autoOn, recDbSm, levelOutSm,
                      gains.data());
    const float noiseMix = mixSm; // a local, which the stores cannot alias
    for (int ch = 0; ch < nch; ++ch)
        for (int n = 0; n < n2; ++n)
            run.in[ch][n] =
                static_cast<float>(run.v[n][ch]) * gains[n] + run.noise[ch][n] * noiseMix;

    const std::array<const float*, kMaxChannels> downIn{run.in[0].data(), run.in[1].data()};
    const std::array<float*, kMaxChannels> downOut{out[0] + start,
                                                   nch > 1 ? out[1] + start : nullptr};
    if (nch == 2) {
        // The width stage runs the output's DC blockers in its own loop.
        frame.decimate(downIn.data(), downOut.data(), nch, length);
        widen(out[0] + start, out[1] + start, length, b.width);
    } else {
        frame.downBlock(downIn.data(), downOut.data(), nch, length);
        NeedleBallistics meter = needle; // a local, which the output's stores cannot alias
        for (int k = 0; k < length; ++k)
            meter.step(needleTarget(k));
        needle = meter;
    }
}

// The random stage over a span's 2x samples: the transport's delay (LFOs and drift), the
// dropouts, and each channel's hiss and crackle. It takes nothing from the signal, so the
// generator's sequence is that of a sample-by-sample walk. The generator, LFOs, followers and
// filters run on local copies, which the runs written here cannot alias, and the stage is built
// for each channel count, so that their chains stay in registers; they are put back at the end.
// Without dropouts and crackle every sample takes the same number of draws, so the span's draws
// are worked out first, a sample's in the lanes of one row, each lane leaping from row to row in
// one step (drawRows): the generator's chain no longer takes one step a draw.
void ReelvoDSP::transportAndNoise(int n2, const Block& b) {
    if (b.nch > 1)
        randomStage<2>(n2, b);
    else
        randomStage<1>(n2, b);
}

template <int Channels> void ReelvoDSP::randomStage(int n2, const Block& b) {
    if (b.y > 0.0f)
        randomWalk<Channels, false>(n2, b);
    else
        randomWalk<Channels, true>(n2, b);
}

// The random stage's walk, one 2x sample a step. `Fixed` is for no dropouts or crackle (no
// activity): each sample then takes the drift's draw and each channel's three for the hiss, worked
// out for the span when the walk starts. `Still` is for no wow and flutter (then without
// activity): the delay is the centre, which the delay line reads without the walk. The
// generator, LFOs, followers and filters run on the walk's own copies, which the runs it writes
// cannot alias, and go back with store().
template <int Channels, bool Fixed, bool Still> struct ReelvoDSP::Walk {
    static_assert(Fixed || !Still, "without wow and flutter there is no activity");
    Run& run;
    const float rate2x, mid, hiss, wowScale, wowDepth, flutterDepth, y, pC, pD, crackleSize;
    const Float4 step;
    Float4 phase;
    std::uint32_t state;
    float wander, gain, target;
    const float coef;
    int countdown;
    std::array<OnePoleLP, kMaxChannels> hp, lp, lp1, lp2;
    std::array<float, kMaxChannels> spike;
    const float decay;
    // Without activity the channels' hiss filters run side by side, channel c in lane c (a lane
    // without a channel runs on draws nobody reads and is not kept).
    static constexpr int c1 = Channels > 1 ? 1 : 0;
    lanes::OnePoleLPLanesOf<lanes::Vec> hissHpLanes, hissLpLanes;

    [[gnu::always_inline]] Walk(ReelvoDSP& dsp, const Block& b, int n2)
        : run(dsp.run), rate2x(dsp.frame.rate2x), mid(dsp.centre), hiss(b.hiss),
          wowScale(b.wowScale), wowDepth(b.wowDepth), flutterDepth(b.flutterDepth), y(b.y),
          pC(b.pC), pD(b.pD), crackleSize(b.crackleSize), step{dsp.lfoStep[0], dsp.lfoStep[1],
                                                               dsp.lfoStep[2], dsp.lfoStep[3]},
          phase{dsp.lfoPhase[0], dsp.lfoPhase[1], dsp.lfoPhase[2], dsp.lfoPhase[3]}, state(dsp.rng),
          wander(dsp.drift), gain(dsp.dropoutGain), target(dsp.dropoutTarget),
          coef(dsp.dropoutCoef), countdown(dsp.dropoutCountdown), hp(dsp.hissHp), lp(dsp.hissLp),
          lp1(dsp.crackleLp1), lp2(dsp.crackleLp2), spike(dsp.crackle),
          decay(dsp.crackleDecay), hissHpLanes{{hp[0].state, hp[c1].state, 0.0f, 0.0f},
                                               {hp[0].coef, hp[c1].coef, 0.0f, 0.0f}},
          hissLpLanes{{lp[0].state, lp[c1].state, 0.0f, 0.0f},
                      {lp[0].coef, lp[c1].coef, 0.0f, 0.0f}} {
        if constexpr (Fixed) {
            std::uint32_t s = state; // a local, so that the walk's own state stays unaliased
            drawRows(s, 1 + (hiss > 0.0f ? 3 * Channels : 0), n2, run.draws.data());
            state = s;
            bipolarRows(n2);
        }
    }

    // Every draw without activity is taken as a bipolar value, 2 u - 1: the span's rows turn
    // into those, four lanes at a time, and each channel's hiss input, the sum of its three (the
    // first two added first), goes into lane 2 + c, after the drift's in lane 1 (the lanes after
    // them are not read again). The sums take their terms with shuffles of four lanes, which
    // every build has.
    [[gnu::always_inline]] void bipolarRows(int n2) {
        static_assert(kDrawLanes == 8, "a row is two vectors of four lanes");
        for (int n = 0; n < n2; ++n) {
            float* const row = run.draws[n].data();
            const Float4 lo = 2.0f * loadFloats<Float4>(row) - 1.0f;     // draws 0 .. 3
            const Float4 hi = 2.0f * loadFloats<Float4>(row + 4) - 1.0f; // draws 4 .. 7
            const Float4 first = (lo + __builtin_shufflevector(lo, lo, 0, 1, 3, 3)) +
                                 __builtin_shufflevector(hi, hi, 0, 0, 0, 0); // in lane 2
            const Float4 second = (hi + __builtin_shufflevector(hi, hi, 0, 2, 2, 3)) +
                                  __builtin_shufflevector(hi, hi, 0, 3, 3, 3); // in lane 1
            const Float4 sums = __builtin_shufflevector(first, second, 2, 5, 2, 5);
            storeFloats(row, __builtin_shufflevector(lo, sums, 0, 1, 4, 5));
        }
    }

    // Sample n's step; returns its dropout gain.
    [[gnu::always_inline]] float operator()(int n) {
        const auto uniformDraw = [&] { return draw(state); };
        const auto bipolar = [&] {
            if constexpr (Fixed)
                return run.draws[n][1]; // the only draw taken one at a time without activity
            else
                return 2.0f * uniformDraw() - 1.0f;
        };
        phase += step;
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        wander += (bipolar() - wander) * 1e-05f;
        if constexpr (!Still) {
            float d = mid;
            if (wowScale != 0.0f) {
                const float wowMod = 0.6f * std::sin(kTwoPiF * phase[0]) +
                                     0.4f * std::sin(kTwoPiF * phase[1]) + wander;
                const float flutterMod =
                    0.7f * std::sin(kTwoPiF * phase[2]) + 0.3f * std::sin(kTwoPiF * phase[3]);
                d = mid + wowScale * (wowDepth * wowMod + flutterDepth * flutterMod);
            }
            run.delay[n] = d;
        }
        if (countdown > 0) {
            if (--countdown == 0) target = 1.0f;
        } else if (!Fixed && y > 0.0f && pD > uniformDraw()) {
            target = 1.0f - (0.25f + 0.45f * uniformDraw());
            countdown = static_cast<int>((0.04f + 0.11f * uniformDraw()) * rate2x);
        }
        gain += (target - gain) * coef;
        if constexpr (!Still) run.dropout[n] = gain; // the blend takes the returned gain

        if constexpr (Fixed) {
            // Channel c's hiss input, the sum of its three draws, is lane 2 + c of the row.
            if (hiss > 0.0f) {
                const DrawRow& row = run.draws[n];
                Float4 h = {row[2], row[3], 0.0f, 0.0f}; // each channel's three draws' sum
                h -= hissHpLanes.process(h);
                const Float4 noise = hissLpLanes.process(h) * hiss;
                for (int ch = 0; ch < Channels; ++ch)
                    run.noise[ch][n] = noise[ch];
            } else {
                for (int ch = 0; ch < Channels; ++ch)
                    run.noise[ch][n] = 0.0f;
            }
            return gain;
        }
        for (int ch = 0; ch < Channels; ++ch) {
            float noise = 0.0f;
            if (hiss > 0.0f) {
                float h = bipolar() + bipolar();
                h += bipolar();
                h -= hp[ch].process(h);
                noise = lp[ch].process(h) * hiss;
            }
            if (y > 0.0f) {
                float& value = spike[ch];
                if (pC > uniformDraw()) {
                    const float sign = bipolar() < 0.0f ? -1.0f : 1.0f;
                    value = sign * std::pow(10.0f, (16.0f * uniformDraw() - 40.0f) / 20.0f) *
                            crackleSize;
                }
                if (value != 0.0f) {
                    const float q = value * (0.6f + 0.4f * bipolar());
                    noise += lp2[ch].process(q - lp1[ch].process(q));
                    value *= decay;
                    if (std::fabs(value) < 1e-6f) value = 0.0f;
                }
            }
            run.noise[ch][n] = noise;
        }
        return gain;
    }

    [[gnu::always_inline]] void store(ReelvoDSP& dsp) {
        for (int m = 0; m < 4; ++m)
            dsp.lfoPhase[m] = phase[m];
        if constexpr (Fixed) {
            for (int ch = 0; ch < Channels; ++ch) {
                hp[ch].state = hissHpLanes.state[ch];
                lp[ch].state = hissLpLanes.state[ch];
            }
        }
        dsp.rng = state;
        dsp.drift = wander;
        dsp.dropoutGain = gain;
        dsp.dropoutTarget = target;
        dsp.dropoutCountdown = countdown;
        dsp.hissHp = hp;
        dsp.hissLp = lp;
        dsp.crackleLp1 = lp1;
        dsp.crackleLp2 = lp2;
        dsp.crackle = spike;
    }
};

template <int Channels, bool Fixed> void ReelvoDSP::randomWalk(int n2, const Block& b) {
    Walk<Channels, Fixed, false> walk(*this, b, n2);
    for (int n = 0; n < n2; ++n)
        walk(n);
    walk.store(*this);
}

namespace {
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// ReelvoDSP::productMod's reduction of each lane's product of two values below 2^31, with its
// subtraction written without a comparison: after the fold a lane r is below 2^32 - 2, and
// r - (2^31 - 1) where r is at least that is r + 1 without its bit 31, which r + 1 then has. For
// vectors of two and of four lanes.
template <class U64xN> [[gnu::always_inline]] inline U64xN reduceModLanes(U64xN product) {
    constexpr std::uint64_t kModulus = ReelvoDSP::kModulus;
    const U64xN r = (product & kModulus) + (product >> 31);
    return (r + ((r + 1) >> 31)) & kModulus;
}

// ReelvoDSP::productMod on each lane (the multipliers below 2^31 too).
[[gnu::always_inline]] inline U64x2 productModLanes(U64x2 state, U64x2 multiplier) {
#if defined(__SSE2__)
    // The products of the lanes' low 32 bits, which hold the whole values, in one instruction.
    using I32x4 = int __attribute__((vector_size(16)));
    const U64x2 product = reinterpret_cast<U64x2>(__builtin_ia32_pmuludq128(
        reinterpret_cast<I32x4>(state), reinterpret_cast<I32x4>(multiplier)));
#else
    const U64x2 product = state * multiplier;
#endif
    return reduceModLanes(product);
}

// Lane j of row i is the generator's value j draws after the state before sample i, each
// sample taking `draws` draws (1 .. kMaxLeap): every lane leaps `draws` draws a sample, so that
// the lanes' steps run side by side, two to a vector. `state` ends on lane 0 after the last row.
#ifdef ORV_SIMD_DISPATCH
__attribute__((target("default")))
#endif
void drawRowsRun(std::uint32_t& state, int draws, int n, ReelvoDSP::DrawRow* rows) {
    constexpr int kPairs = ReelvoDSP::kDrawLanes / 2;
    std::array<U64x2, kPairs> lane;
    for (int k = 0; k < kPairs; ++k)
        lane[k] = U64x2{ReelvoDSP::productMod(state, ReelvoDSP::leapMultiplier(2 * k)),
                        ReelvoDSP::productMod(state, ReelvoDSP::leapMultiplier(2 * k + 1))};
    const std::uint64_t by = ReelvoDSP::leapMultiplier(draws);
    const U64x2 leapBy{by, by};
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kPairs; k += 2) {
            // Each lane's value is below 2^31, in its low 32 bits: gathered as four integers.
            using I32x4 = std::int32_t __attribute__((vector_size(16)));
            const I32x4 values = __builtin_shufflevector(
                reinterpret_cast<I32x4>(lane[k]), reinterpret_cast<I32x4>(lane[k + 1]), 0, 2, 4, 6);
            const Float4 u = __builtin_convertvector(values, Float4) * ReelvoDSP::kUnitScale;
            for (int j = 0; j < 4; ++j)
                rows[i][2 * k + j] = u[j];
        }
        for (int k = 0; k < kPairs; ++k)
            lane[k] = productModLanes(lane[k], leapBy);
    }
    state = static_cast<std::uint32_t>(lane[0][0]);
}

#ifdef ORV_SIMD_DISPATCH
// The same rows on processors with 256-bit vectors: a row's lanes four to a vector, and four rows
// at a time, each leaping four times `draws` draws from the one four before, so that the rows'
// chains of products overlap.
__attribute__((target("avx2"))) void drawRowsRun(std::uint32_t& state, int draws, int n,
                                                 ReelvoDSP::DrawRow* rows) {
    using U64x4 = std::uint64_t __attribute__((vector_size(32)));
    using I32x8 = std::int32_t __attribute__((vector_size(32)));
    // productModLanes on four lanes.
    const auto step = [](U64x4 lanes, U64x4 multiplier) __attribute__((always_inline)) {
        return reduceModLanes(reinterpret_cast<U64x4>(__builtin_ia32_pmuludq256(
            reinterpret_cast<I32x8>(lanes), reinterpret_cast<I32x8>(multiplier))));
    };
    const auto store =
        [](U64x4 lo, U64x4 hi, ReelvoDSP::DrawRow & row) __attribute__((always_inline)) {
        const I32x8 values = __builtin_shufflevector(
            reinterpret_cast<I32x8>(lo), reinterpret_cast<I32x8>(hi), 0, 2, 4, 6, 8, 10, 12, 14);
        const Float8 u = __builtin_convertvector(values, Float8) * ReelvoDSP::kUnitScale;
        __builtin_memcpy(row.data(), &u, sizeof u);
    };
    static_assert(ReelvoDSP::kDrawLanes == 8, "a row is two vectors of four lanes");
    const std::uint32_t by = ReelvoDSP::leapMultiplier(draws);
    auto lanesFrom = [&](std::uint32_t s, int from) {
        U64x4 v;
        for (int j = 0; j < 4; ++j)
            v[j] = ReelvoDSP::productMod(s, ReelvoDSP::leapMultiplier(from + j));
        return v;
    };
    // Rows i .. i + 3, lanes 0 .. 3 in lo and 4 .. 7 in hi.
    constexpr int kRows = 4;
    std::array<U64x4, kRows> lo, hi;
    lo[0] = lanesFrom(state, 0);
    hi[0] = lanesFrom(state, 4);
    const U64x4 leapBy = U64x4{} + by;
    for (int r = 1; r < kRows; ++r) {
        lo[r] = step(lo[r - 1], leapBy);
        hi[r] = step(hi[r - 1], leapBy);
    }
    const std::uint32_t twice = ReelvoDSP::productMod(by, by);
    const U64x4 leapRows = U64x4{} + ReelvoDSP::productMod(twice, twice);
    int i = 0;
    for (; i + kRows <= n; i += kRows) {
        for (int r = 0; r < kRows; ++r)
            store(lo[r], hi[r], rows[i + r]);
        for (int r = 0; r < kRows; ++r) {
            lo[r] = step(lo[r], leapRows);
            hi[r] = step(hi[r], leapRows);
        }
    }
    // The last rows, fewer than four; the state is then lane 0 of the row after them.
    const int left = n - i;
    for (int r = 0; r < left; ++r)
        store(lo[r], hi[r], rows[i + r]);
    state = static_cast<std::uint32_t>(lo[left][0]);
}
#endif

} // namespace

void ReelvoDSP::drawRows(std::uint32_t& state, int draws, int n, DrawRow* rows) {
    drawRowsRun(state, draws, n, rows);
}

// The delay line over a span's 2x samples: the record head writes, the playback head reads at
// the modulated delay, the dry tap sits at the centre. The write position runs on a local. At a
// whole read position (every one without wow and flutter, whose delay is the centre, a whole
// number of samples) the interpolation gives the sample there itself, its other terms being
// zeros of finite products; it is computed there only for a zero sample, whose sign it may
// change.
ORV_SIMD_CLONES void ReelvoDSP::delayLine(int n2, int nch, bool still) {
    const float lineLength = static_cast<float>(lineMask + 1);
    const int dryOffset = static_cast<int>(centre);
    const int mask = lineMask;
    const std::array<float*, kMaxChannels> lines{line[0].data(), line[1].data()};
    const int at = writeIndex;
    // Without wow and flutter every read lies the centre behind its sample's write, at least two
    // samples, so all it reads was written before it, and the run is short of the line by more
    // than the centre, so no later write of the run lands on it: the run's writes go first.
    if (still && dryOffset >= 2 && n2 + dryOffset + 1 < mask + 1) {
        // Both the writes and the reads as runs of whole stretches of the line, up to its end.
        const auto stretches = [&](int from, auto&& copy) {
            for (int n = 0; n < n2;) {
                const int i = (from + n) & mask;
                const int len = std::min(n2 - n, mask + 1 - i);
                copy(i, n, len);
                n += len;
            }
        };
        std::array<std::array<float, kSpan2x>, kMaxChannels> tap;
        for (int ch = 0; ch < nch; ++ch) {
            float* const l = lines[ch];
            const float* const x = run.in[ch].data();
            stretches(at, [&](int i, int n, int len) { std::copy_n(x + n, len, l + i); });
            float* const y = tap[ch].data();
            stretches(at - dryOffset,
                      [&](int i, int n, int len) { std::copy_n(l + i, len, y + n); });
        }
        // The playback head reads where the dry tap does, at a whole position: the sample there,
        // the interpolation only for a zero sample. Four samples of each channel at a time, the
        // channels side by side (0 for a channel that is not there); whether any sample is zero
        // is asked once for the run, without a branch per sample.
        const float* const tap0 = tap[0].data();
        const float* const tap1 = tap[nch > 1 ? 1 : 0].data();
        using Int4 = fastmath::Int4;
        Int4 zeros{};
        int n = 0;
        for (; n + 4 <= n2; n += 4) {
            const Float4 y0 = loadFloats<Float4>(tap0 + n);
            const Float4 y1 = nch > 1 ? loadFloats<Float4>(tap1 + n) : Float4{};
            zeros |= y0 == 0.0f;
            if (nch > 1) zeros |= y1 == 0.0f;
            const Double4 d0 = __builtin_convertvector(y0, Double4);
            const Double4 d1 = __builtin_convertvector(y1, Double4);
            storeChannelRows(&run.dry[n], d0, d1);
            storeChannelRows(&run.wet[n], d0, d1);
        }
        for (; n < n2; ++n) {
            const Float2 y{tap0[n], nch > 1 ? tap1[n] : 0.0f};
            zeros[0] |= y[0] == 0.0f || (nch > 1 && y[1] == 0.0f) ? -1 : 0;
            run.dry[n] = run.wet[n] = __builtin_convertvector(y, Double2);
        }
        for (int ch = 0; ch < nch && fastmath::anyLane(zeros); ++ch) {
            const float* const l = lines[ch];
            for (int k = 0; k < n2; ++k)
                if (tap[ch][k] == 0.0f) {
                    const int i = (at + k - dryOffset) & mask;
                    run.wet[k][ch] = hermite(l[(i - 1) & mask], tap[ch][k], l[(i + 1) & mask],
                                             l[(i + 2) & mask], 0.0f);
                }
        }
        writeIndex = (at + n2) & mask;
        return;
    }
    // Still, every delay is the centre (which the random stage may not have written yet).
    const float* const delay = run.delay.data();
    int to = at;
    for (int n = 0; n < n2; ++n) {
        float pos = static_cast<float>(to) - (still ? centre : delay[n]);
        while (pos < 0.0f)
            pos += lineLength;
        const int i = static_cast<int>(pos);
        const float t = pos - static_cast<float>(i);
        Double2 wet{}, dry{};
        for (int ch = 0; ch < nch; ++ch) {
            float* l = lines[ch];
            l[to] = run.in[ch][n];
            const float y0 = l[i & mask];
            wet[ch] = t == 0.0f && y0 != 0.0f
                          ? y0
                          : hermite(l[(i - 1) & mask], y0, l[(i + 1) & mask], l[(i + 2) & mask], t);
            dry[ch] = l[(to - dryOffset) & mask];
        }
        run.wet[n] = wet;
        run.dry[n] = dry;
        to = (to + 1) & mask;
    }
    writeIndex = to;
}

// The end of the playback path over a span's 2x samples: the exciter's additions (its followers
// ran in the core's loop; the additions depend only on each sample's follower values, eight at a
// time), the dropouts, the low-band saturation (its split, then the curve,
// vectorised, then the roll-off) and the blend with the dry tap. Built for 256-bit vectors too:
// the vectorised loops take eight samples at a time there.
template <int Channels, class Walker>
[[gnu::always_inline]] inline void ReelvoDSP::blendBeside(int n2, const Block& b, Walker&& walk) {
    constexpr int nch = Channels;
    auto& y = run.y;
    auto& h = run.h;
    auto& env = run.env;
    auto& rms = run.rms;
    // The recursions take both channels in one loop, so that their chains overlap, and run on
    // local copies of the stages, which the runs cannot alias.
    std::array<ConditioningStage, kMaxChannels> sat = lowSat, dryRoll = dryStage;
    for (int ch = 0; ch < nch; ++ch) {
        // The additions in place of the high band, which the stage below rewrites; with a walk
        // they join the playback in the split's loop.
        Exciter::addedRun(h[ch].data(), env[ch].data(), rms[ch].data(), h[ch].data(), n2, b.kx,
                          kExciterLevel);
        if constexpr (!kWalks<Walker>)
            for (int n = 0; n < n2; ++n)
                y[ch][n] = (y[ch][n] + h[ch][n]) * run.dropout[n];
    }
    // The low band's splits, channel c in lane c of one vector (the lane of a channel that is not
    // there runs on zeros and is not kept).
    constexpr int c1 = nch > 1 ? 1 : 0;
    lanes::OnePoleLPLanesOf<lanes::Vec> low{{sat[0].split.state, sat[c1].split.state, 0.0f, 0.0f},
                                            {sat[0].split.coef, sat[c1].split.coef, 0.0f, 0.0f}};
    for (int n = 0; n < n2; ++n) {
        lanes::Vec in{y[0][n], nch > 1 ? y[c1][n] : 0.0f, 0.0f, 0.0f};
        if constexpr (kWalks<Walker>) {
            in += lanes::Vec{h[0][n], nch > 1 ? h[c1][n] : 0.0f, 0.0f, 0.0f};
            in *= walk(n);
            for (int ch = 0; ch < nch; ++ch)
                y[ch][n] = in[ch];
        }
        const lanes::Vec l = low.process(in);
        for (int ch = 0; ch < nch; ++ch)
            h[ch][n] = l[ch];
    }
    for (int ch = 0; ch < nch; ++ch)
        sat[ch].split.state = low.state[ch];
    for (int ch = 0; ch < nch; ++ch)
        for (int n = 0; n < n2; ++n)
            y[ch][n] = y[ch][n] + RationalTanh(kLowSatGain * h[ch][n]) / kLowSatGain - h[ch][n];
    // The roll-offs of the wet path (channel c in lane c) and of the dry tap (in lane 2 + c) in
    // one vector, so that their recursions overlap; the lanes of a channel that is not there run
    // on channel 0's wet samples and a silent dry tap, and are not kept. All four stages are set
    // at one rate, so their DC blockers share a pole; a roll-off that is off keeps its state.
    ConditioningStage* const wet1 = nch > 1 ? &sat[1] : nullptr;
    ConditioningStage* const dry1 = nch > 1 ? &dryRoll[1] : nullptr;
    const lanes::Objects<ConditioningStage> stages{&sat[0], wet1, &dryRoll[0], dry1};
    ConditioningStage::RollOffLanes rollOff;
    rollOff.load(stages, sat[0].dc.r);
    const float* const y1 = y[nch > 1 ? 1 : 0].data();
    const float mix = mixSm;
    for (int n = 0; n < n2; ++n) {
        const Float2 dryTap = __builtin_convertvector(run.dry[n], Float2);
        const lanes::Vec v = rollOff.process(lanes::Vec{y[0][n], y1[n], dryTap[0], dryTap[1]});
        const Float2 wet = {v[0], v[1]}, dry = {v[2], v[3]};
        const Double2 out = __builtin_convertvector(dry + (wet - dry) * mix, Double2);
        if (nch > 1)
            run.v[n] = out;
        else
            run.v[n][0] = out[0];
    }
    rollOff.store(stages);
    lowSat = sat;
    dryStage = dryRoll;
}

ORV_SIMD_CLONES void ReelvoDSP::blend(int n2, const Block& b) {
    if (b.nch > 1)
        blendBeside<2>(n2, b, nullptr);
    else
        blendBeside<1>(n2, b, nullptr);
}

// Without activity the random stage takes nothing from the signal, and its recursions are as
// short as the low band's split: the walk's steps run in the split's loop, so that their chains
// overlap, each sample's dropout gain straight from its step.
ORV_SIMD_CLONES void ReelvoDSP::blendAndWalk(int n2, const Block& b) {
    const auto with = [&]<int Channels>() __attribute__((always_inline)) {
        Walk<Channels, true, true> walk(*this, b, n2);
        blendBeside<Channels>(n2, b, walk);
        walk.store(*this);
    };
    if (b.nch > 1)
        with.template operator()<2>();
    else
        with.template operator()<1>();
}

// The record path's high-frequency saturation over a span's 2x samples: the split's recursion
// for both channels in one loop, with the record-level average of the first channel's playback
// (on locals, which the runs cannot alias), then the curve, vectorised (also for 256-bit
// vectors), which gives the core its field.
ORV_SIMD_CLONES void ReelvoDSP::saturateHighs(int n2, const Block& b) {
    const int nch = b.nch;
    auto& x = run.y;
    auto& lp = run.h;
    BiquadPair<> pre = preEmphasis;
    std::array<OnePoleLP, kMaxChannels> split = hfSplit;
    const float coef = levelMsCoef;
    float level = levelMs;
    for (int n = 0; n < n2; ++n) {
        const Double2 e = pre.process(run.wet[n]);
        for (int ch = 0; ch < nch; ++ch) {
            x[ch][n] = static_cast<float>(e[ch]);
            lp[ch][n] = split[ch].process(x[ch][n]);
        }
        const float w0 = static_cast<float>(run.wet[n][0]);
        level += (w0 * w0 - level) * coef;
        if (n % 2 == 1) run.level[n / 2] = level;
    }
    preEmphasis = pre;
    hfSplit = split;
    levelMs = level;
    // The curve, eight samples of each channel at a time, and from it the field, the channels'
    // values side by side (0 for a channel that is not there).
    const float driveF = b.driveF;
    const double drive = b.drive;
    const auto curve = [&](int ch, int n) __attribute__((always_inline)) {
        const Float8 l = loadFloats<Float8>(lp[ch].data() + n);
        const Float8 t =
            tanhApprox((loadFloats<Float8>(x[ch].data() + n) - l) * driveF / kHfCeiling);
        return l + t * kHfCeiling / driveF;
    };
    const auto fields = [&](Float4 c0, Float4 c1, int n) __attribute__((always_inline)) {
        const Double4 f0 = __builtin_convertvector(c0, Double4) * drive;
        const Double4 f1 = nch > 1 ? __builtin_convertvector(c1, Double4) * drive : Double4{};
        storeChannelRows(&run.v[n], f0, f1);
    };
    int n = 0;
    for (; n + 8 <= n2; n += 8) {
        const Float8 c0 = curve(0, n);
        const Float8 c1 = nch > 1 ? curve(1, n) : Float8{};
        fields(__builtin_shufflevector(c0, c0, 0, 1, 2, 3),
               __builtin_shufflevector(c1, c1, 0, 1, 2, 3), n);
        fields(__builtin_shufflevector(c0, c0, 4, 5, 6, 7),
               __builtin_shufflevector(c1, c1, 4, 5, 6, 7), n + 4);
    }
    for (; n < n2; ++n) {
        Double2 field{};
        for (int ch = 0; ch < nch; ++ch) {
            const float high = x[ch][n], low = lp[ch][n];
            const float c =
                low + tanhApprox((high - low) * driveF / kHfCeiling) * kHfCeiling / driveF;
            field[ch] = static_cast<double>(c) * drive;
        }
        run.v[n] = field;
    }
}

// The record-level needle's target at host frame k of the span.
float ReelvoDSP::needleTarget(int k) const {
    return std::sqrt(std::max(0.0f, run.level[k])) * kNeedleGain;
}

// The width stage at the host rate over n frames (at most a span's) of left and right, in place:
// the side lifted by its high band and by an allpass-shaped copy of the mid as the image
// narrows. The mid's three all-passes and its high-pass, in series, run side by side in the lanes
// of one vector (section j in lane j), skewed: at step k section j takes what section j - 1 gave
// at step k - 2, so that the four do not wait on each other and a step's vector does not wait on
// the one before it, and the mid's high band of frame i comes out at step i + 6; a section whose
// frame lies outside the run keeps its state. The output's DC blockers (which write left and
// right back), the side's high-pass, the powers and the record-level needle step in the same
// loop, so that their chains overlap the sections' work; the output is mixed after it. The
// states, the blockers, the powers and the needle run on locals, which the output's stores
// cannot alias.
ORV_SIMD_CLONES void ReelvoDSP::widen(float* left, float* right, int n, float width) {
    constexpr int kLag = 2;         // the steps from one section's output to the next's input
    constexpr int kSkew = 3 * kLag; // the steps from the mid into lane 0 to its high band out
    const Double4 b0{ap650.b0, ap2100.b0, ap5800.b0, midHp.b0},
        b1{ap650.b1, ap2100.b1, ap5800.b1, midHp.b1}, b2{ap650.b2, ap2100.b2, ap5800.b2, midHp.b2},
        a1{ap650.a1, ap2100.a1, ap5800.a1, midHp.a1}, a2{ap650.a2, ap2100.a2, ap5800.a2, midHp.a2};
    Double4 s1{ap650State[0], ap2100State[0], ap5800State[0], midHpState[0]},
        s2{ap650State[1], ap2100State[1], ap5800State[1], midHpState[1]};
    Float4 given{}, older{}; // each section's output of the step before and of the one before it
    std::array<double, 2> side = sideHpState;
    float mp = midPow, sp = sidePow;
    DcBlocker blockL = frame.dc[0], blockR = frame.dc[1];
    NeedleBallistics meter = needle;
    const float coef = powCoef;
    std::array<float, Oversampled2x::kSpanFrames> sideHigh, midHigh, sidePower, midPower;
    // Step k; Checked keeps the states of the sections whose frame lies outside the run.
    auto step = [&]<bool Checked>(int k) __attribute__((always_inline)) {
        float M = 0.0f;
        if (!Checked || k < n) {
            const float L = blockL.process(left[k]), R = blockR.process(right[k]);
            left[k] = L;
            right[k] = R;
            M = 0.5f * (L + R);
            const float S = 0.5f * (L - R);
            sideHigh[k] = sideHp.process(S, side[0], side[1]);
            meter.step(needleTarget(k));
            mp += (M * M - mp) * coef;
            sp += (S * S - sp) * coef;
            midPower[k] = mp;
            sidePower[k] = sp;
        }
        const Double4 keep1 = s1, keep2 = s2;
        const Float4 in = __builtin_shufflevector(Float4{M}, older, 0, 4, 5, 6);
        older = given;
        given = __builtin_convertvector(sectionStep(b0, b1, b2, a1, a2, s1, s2, orv::widen(in)),
                                        Float4);
        if (Checked) {
            using Mask4 = decltype(Double4{} < Double4{});
            Mask4 outside;
            for (int j = 0; j < 4; ++j)
                outside[j] = k - kLag * j < 0 || k - kLag * j >= n ? -1 : 0;
            s1 = outside ? keep1 : s1;
            s2 = outside ? keep2 : s2;
        }
        if (k >= kSkew) midHigh[k - kSkew] = given[3];
    };
    int k = 0;
    for (; k < std::min(n, kSkew); ++k)
        step.template operator()<true>(k);
    for (; k < n; ++k)
        step.template operator()<false>(k);
    for (; k < n + kSkew; ++k)
        step.template operator()<true>(k);
    if (1.0f + width > 1.0005f) {
        for (int i = 0; i < n; ++i) {
            const float L = left[i], R = right[i];
            const float M = 0.5f * (L + R);
            float S = 0.5f * (L - R);
            const float mono = std::clamp(
                1.0f - 2.5f * std::sqrt(sidePower[i] / std::max(1e-12f, midPower[i])), 0.0f, 1.0f);
            S += width * (sideHigh[i] + 1.1f * mono * midHigh[i]);
            left[i] = M + S;
            right[i] = M - S;
        }
    }
    sideHpState = side;
    midHpState = {s1[3], s2[3]};
    ap650State = {s1[0], s2[0]};
    ap2100State = {s1[1], s2[1]};
    ap5800State = {s1[2], s2[2]};
    midPow = mp;
    sidePow = sp;
    frame.dc[0] = blockL;
    frame.dc[1] = blockR;
    needle = meter;
}

} // namespace orv
