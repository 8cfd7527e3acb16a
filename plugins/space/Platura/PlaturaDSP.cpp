#include "plugins/space/Platura/PlaturaDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/space/common/SvfLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Both LFOs (0.9 and 1.1 cycles per 2 pi) complete whole cycles over 20 pi.
constexpr float kPhaseWrap = 62.831856f;
constexpr float kPreDelayGlide = 0.0005f;
constexpr double kPreDelayCapacitySeconds = 2.1;
constexpr auto kPreDelayLimitMs = static_cast<float>(platura::kMaxPreDelayMs);
constexpr float kModSamplesAtReference = 32.0f;

using TankSpan = std::array<float, PlaturaDSP::kChunk>;
using TankLanes = std::array<Float4, PlaturaDSP::kChunk>;

// The saturator at a tank half's input: unity gain for small signals.
inline float halfInput(float a, float b) {
    return 2.0f * RationalTanh(std::clamp(0.5f * (a + b), -3.0f, 3.0f));
}

// Allpass of gain k around a ring over a span, x in place: the diffusers and the
// decay-diffusion allpasses. The span reads only values written before it.
inline void allpassSpan(PlaturaDSP::Ring& r, float* x, int len, float k) {
    TankSpan readScratch, writeScratch;
    const float* d = r.readSpan(r.length, len, readScratch.data());
    float* w = r.spanToWrite(len, writeScratch.data());
    for (int j = 0; j < len; ++j) {
        w[j] = x[j] - k * d[j];
        x[j] = d[j] + k * w[j];
    }
    r.commitSpan(w, len);
}

// The reads of a tank's modulated allpass over a span (m: each frame's modulation in samples)
// into `lane` of the interpolators' lanes: the allpass interpolator's coefficient and the two
// samples it reads at a delay of length + m, the second one further back.
inline void modulatedReads(const PlaturaDSP::Ring& r, const float* m, int len, int lane,
                           TankLanes& coef, TankLanes& near, TankLanes& far) {
    TankSpan eta;
    std::array<int, PlaturaDSP::kChunk> back;
    for (int j = 0; j < len; ++j) {
        const float pos = static_cast<float>(r.length - 1) + m[j];
        const int n = static_cast<int>(pos);
        const float fr = pos - static_cast<float>(n);
        eta[j] = (1.0f - fr) / (1.0f + fr);
        back[j] = j - n - 1;
    }
    const float* b = r.buffer.data();
    for (int j = 0; j < len; ++j) {
        coef[j][lane] = eta[j];
        near[j][lane] = b[(r.writeIndex + back[j]) & r.mask];
        far[j][lane] = b[(r.writeIndex + back[j] - 1) & r.mask];
    }
}

// The writes of a tank's modulated allpass (gain of opposite sign) over a span from its input
// and the interpolated reads (lane `lane` of d); y gets its output.
inline void modulatedWrites(PlaturaDSP::Ring& r, const float* in, const TankLanes& d, int lane,
                            int len, float* y) {
    TankSpan scratch;
    float* v = r.spanToWrite(len, scratch.data());
    for (int j = 0; j < len; ++j) {
        v[j] = in[j] + PlaturaDSP::kModAllpassGain * d[j][lane];
        y[j] = d[j][lane] - PlaturaDSP::kModAllpassGain * v[j];
    }
    r.commitSpan(v, len);
}

// Writes a span of values into a ring.
inline void writeSpan(PlaturaDSP::Ring& r, const float* in, int len) {
    TankSpan scratch;
    float* w = r.spanToWrite(len, scratch.data());
    for (int j = 0; j < len; ++j)
        w[j] = in[j];
    r.commitSpan(w, len);
}

// One output's seven taps summed in the table's order over a span.
inline void tapSum(const std::array<PlaturaDSP::Ring, PlaturaDSP::kLines>& lines,
                   const std::array<PlaturaDSP::Tap, PlaturaDSP::kTaps>& taps,
                   const std::array<int, PlaturaDSP::kTaps>& offsets, int len, float* sum) {
    TankSpan scratch;
    for (int j = 0; j < len; ++j)
        sum[j] = 0.0f;
    for (int k = 0; k < PlaturaDSP::kTaps; ++k) {
        const float* v = lines[taps[k].line].readSpan(offsets[k], len, scratch.data());
        const float sign = taps[k].sign;
        for (int j = 0; j < len; ++j)
            sum[j] += sign * v[j];
    }
}

} // namespace

void PlaturaDSP::Ring::allocate(int minSize, int delay) {
    buffer.assign(std::bit_ceil(static_cast<unsigned>(std::max(minSize, 1))), 0.0f);
    mask = static_cast<int>(buffer.size()) - 1;
    writeIndex = 0;
    length = delay;
}

const float* PlaturaDSP::Ring::readSpan(int ago, int len, float* scratch) const {
    const int size = mask + 1;
    const int from = (writeIndex - ago) & mask;
    if (from + len <= size && ago <= size - len) return buffer.data() + from;
    for (int j = 0; j < len; ++j)
        scratch[j] = buffer[(from + j) & mask];
    return scratch;
}

float* PlaturaDSP::Ring::spanToWrite(int len, float* scratch) {
    return writeIndex + len <= mask + 1 ? buffer.data() + writeIndex : scratch;
}

void PlaturaDSP::Ring::commitSpan(const float* written, int len) {
    if (written != buffer.data() + writeIndex)
        for (int j = 0; j < len; ++j)
            buffer[(writeIndex + j) & mask] = written[j];
    writeIndex = (writeIndex + len) & mask;
}

void PlaturaDSP::Ring::clear() {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

int PlaturaDSP::scaled(int referenceLength, double scale) {
    return std::max(1, static_cast<int>(referenceLength * scale + 0.5));
}

void PlaturaDSP::prepare(float rate) {
    sampleRate = rate;
    const double sr = rate;
    const double s = sr / kReferenceRate;
    scale = static_cast<float>(s);
    const int capacity = static_cast<int>(kPreDelayCapacitySeconds * sr);
    preDelay.allocate(capacity + 8, capacity + 4);
    const int maxExcursion = static_cast<int>(std::ceil(kModSamplesAtReference * scale));
    for (int i = 0; i < kLines; ++i) {
        const int len = scaled(kReferenceLengths[i], scale);
        const bool modulated = i == kModAllpassA || i == kModAllpassB;
        lines[i].allocate(modulated ? maxExcursion + len + 8 : len + 4, len);
    }
    for (int i = 0; i < kTaps; ++i) {
        leftOffsets[i] = scaled(kLeftTaps[i].offset, scale);
        rightOffsets[i] = scaled(kRightTaps[i].offset, scale);
    }
    // A span's reads reach no frame it writes: every line and tap reads at least its length
    // back, and the pre-delay's farthest read stays clear of the span's own writes.
    int limit = kChunk;
    for (const Ring& r : lines)
        limit = std::min(limit, r.length);
    for (int i = 0; i < kTaps; ++i)
        limit = std::min({limit, leftOffsets[i], rightOffsets[i]});
    const int farthestPreDelay = static_cast<int>(kPreDelayLimitMs * 0.001 * sr) + 2;
    spanLimit = std::max(1, std::min(limit, preDelay.mask + 1 - farthestPreDelay));
    phaseInc = static_cast<float>(2.0 * std::numbers::pi / sr);
    chunkCoef = ParamSmoother::chunkCoef(sr);
    tailCoef = onePoleCoef(0.06, sr);
    inputCoef = onePoleCoef(0.03, sr);
    loudness.set(sr, LoudnessAutoGain::kSpaceAverageSeconds);
    reset();
}

void PlaturaDSP::reset() {
    preDelay.clear();
    for (auto& r : lines)
        r.clear();
    interpA = interpB = 0.0f;
    dampA.reset();
    dampB.reset();
    lowCut1.reset();
    lowCut2.reset();
    highCutL.reset();
    highCutR.reset();
    feedbackB = 0.0f;
    phase = 0.0f;
    loudness.reset();
    tailPower = inputPower = 0.0f;
    started = false;
}

PlaturaDSP::Targets PlaturaDSP::targets(const PlaturaParams& p) const {
    using namespace platura;
    const auto held = [](Param id, float v) { return clampToRange(kParams[id], v); };
    Targets t{};
    t.preDelay = std::clamp(p.preDelayMs, 0.0f, kPreDelayLimitMs) * 0.001f * sampleRate;
    t.freeze = p.freeze >= 0.5f ? 1.0f : 0.0f;
    t.loopGain = std::pow(10.0f, -0.5442f / held(kDecay, p.decay));
    t.dampHz = 20000.0f * std::pow(0.075f, held(kDamp, p.damp) / 100.0f);
    t.lowCutHz = held(kLowCut, p.lowCut);
    t.highCutHz = held(kHighCut, p.highCut);
    t.width = held(kWidth, p.width) / 100.0f;
    t.mix = held(kMix, p.mix) / 100.0f;
    t.outputDb = held(kOutput, p.output);
    t.excursion = kModSamplesAtReference * held(kMod, p.mod) / 100.0f * scale;
    return t;
}

void PlaturaDSP::advanceControls(const Targets& t) {
    const float c = chunkCoef;
    ParamSmoother::advanceChunk(freezeAmount, t.freeze, c);
    ParamSmoother::advanceChunk(loopGain, t.loopGain, c);
    ParamSmoother::advanceChunk(widthFactor, t.width, c);
    ParamSmoother::advanceChunk(mixFactor, t.mix, c);
    ParamSmoother::advanceChunk(outputDb, t.outputDb, c);
    ParamSmoother::advanceChunk(excursion, t.excursion, c);
    ParamSmoother::advanceChunkGeometric(dampHz, t.dampHz, c);
    ParamSmoother::advanceChunkGeometric(lowCutHz, t.lowCutHz, c);
    ParamSmoother::advanceChunkGeometric(highCutHz, t.highCutHz, c);

    const double sr = sampleRate;
    if (dampDesign.due(dampHz, 0.0f)) {
        const double f = std::clamp(static_cast<double>(dampHz), 1.0, 0.49 * sr);
        dampA.set(f, sr);
        dampB.coef = dampA.coef;
    }
    if (lowCutDesign.due(lowCutHz, 0.0f)) {
        lowCut1.set(std::clamp(static_cast<double>(lowCutHz), 16.0, 0.45 * sr), sr);
        lowCut2.copyCoefficients(lowCut1);
    }
    if (highCutDesign.due(highCutHz, 0.0f)) {
        highCutL.set(std::clamp(static_cast<double>(highCutHz), 16.0, 0.45 * sr), sr);
        highCutR.copyCoefficients(highCutL);
    }
}

void PlaturaDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const PlaturaParams& p) {
    if (frames <= 0 || channels <= 0) return;
    for (int c = 2; c < channels; ++c)
        if (out[c] != in[c]) std::copy_n(in[c], frames, out[c]);

    const Targets t = targets(p);
    const float preDelayTarget = t.preDelay;
    if (!started) {
        preDelaySamples = t.preDelay;
        freezeAmount = t.freeze;
        loopGain = t.loopGain;
        dampHz = t.dampHz;
        lowCutHz = t.lowCutHz;
        highCutHz = t.highCutHz;
        widthFactor = t.width;
        mixFactor = t.mix;
        outputDb = t.outputDb;
        excursion = t.excursion;
        dampDesign.remember(-1.0f);
        lowCutDesign.remember(-1.0f);
        highCutDesign.remember(-1.0f);
        started = true;
    }
    const bool stereo = channels >= 2;
    const bool autoOn = p.autoGain >= 0.5f;
    const float* inL = in[0];
    const float* inR = stereo ? in[1] : in[0];
    float* outL = out[0];
    float* outR = stereo ? out[1] : nullptr;

    for (int start = 0; start < frames; start += kChunk) {
        const int end = std::min(frames, start + kChunk);
        advanceControls(t);
        ChunkGains g{};
        g.wet = 1.4f * std::pow(std::sin(mixFactor * kPi * 0.5f), 2.0f);
        g.dry = std::cos(mixFactor * kPi * 0.5f);
        g.freeze = freezeAmount;
        g.loopGain = loopGain + (1.0f - loopGain) * g.freeze;
        g.diffusion2 = std::clamp(g.loopGain + 0.15f, 0.25f, 0.5f);
        g.inputGain = 1.0f - g.freeze;
        g.wet2 = g.wet * g.wet;
        g.width = widthFactor;
        g.excursionHalf = 0.5f * excursion;
        g.outputDb = outputDb;
        g.preDelayTarget = preDelayTarget;
        g.autoOn = autoOn;
        g.stereo = stereo;

        const int len = end - start;
        TankSpan xl, xr, yl, yr, gainDb;
        guardInput(inL + start, xl.data(), len);
        if (stereo)
            guardInput(inR + start, xr.data(), len);
        else
            xr = xl;
        for (int j = 0; j < len; j += spanLimit) {
            const int n = std::min(spanLimit, len - j);
            processSpan(xl.data() + j, xr.data() + j, n, g, yl.data() + j, yr.data() + j,
                        gainDb.data() + j);
        }
        // The output gains from their dB, four at a time.
        dbToGainsApprox(gainDb.data(), gainDb.data(), len);
        for (int k = 0; k < len; ++k)
            outL[start + k] = yl[k] * gainDb[k];
        if (stereo)
            for (int k = 0; k < len; ++k)
                outR[start + k] = yr[k] * gainDb[k];
    }
}

// Stage by stage over the span: every line's reads are of frames before the span, so each line
// is read, computed and written a whole span at a time; the recurrences (the pre-delay's glide,
// the four filters in the lanes of one vector, the interpolators and the damping in those of
// another) run side by side in one loop.
ORV_SIMD_CLONES void PlaturaDSP::processSpan(const float* xl, const float* xr, int len,
                                             const ChunkGains& g, float* yl, float* yr,
                                             float* gainDb) {
    const float D = g.loopGain;

    // The pre-delay's input goes in first: a read 0 frames back finds its own frame.
    TankSpan x;
    for (int j = 0; j < len; ++j)
        x[j] = 0.5f * (xl[j] + xr[j]);
    const int preWrite = preDelay.writeIndex;
    writeSpan(preDelay, x.data(), len);

    // The LFOs.
    TankSpan mA, mB;
    float ph = phase;
    for (int j = 0; j < len; ++j) {
        ph += phaseInc;
        if (ph > kPhaseWrap) ph -= kPhaseWrap;
        mA[j] = (std::sin(0.9f * ph) + 1.0f) * g.excursionHalf;
        mB[j] = (std::cos(1.1f * ph) + 1.0f) * g.excursionHalf;
    }
    phase = ph;

    // Every tank read and tap of the span, before any of the span's writes. The interpolators
    // (lanes 0, 1) and the damping (lanes 2, 3) share one form: y = base + c (in - state).
    TankLanes coef, in, base;
    modulatedReads(lines[kModAllpassA], mA.data(), len, 0, coef, in, base);
    modulatedReads(lines[kModAllpassB], mB.data(), len, 1, coef, in, base);
    TankSpan a1, a2, b1, b2, sumL, sumR;
    const auto delayed = [&](Line line, TankSpan& out) {
        const float* v = lines[line].readSpan(lines[line].length, len, out.data());
        for (int j = 0; j < len; ++j)
            out[j] = v[j];
    };
    delayed(kDelayA1, a1);
    delayed(kDelayA2, a2);
    delayed(kDelayB1, b1);
    delayed(kDelayB2, b2);
    for (int j = 0; j < len; ++j) {
        in[j][2] = a1[j];
        in[j][3] = b1[j];
        coef[j][2] = coef[j][3] = dampA.coef;
    }
    tapSum(lines, kLeftTaps, leftOffsets, len, sumL.data());
    tapSum(lines, kRightTaps, rightOffsets, len, sumR.data());

    // The pre-delay's reads, the tank's input before the low cut. A glide that no longer moves
    // (its step rounds away) reads at one delay over the whole span.
    {
        float s = preDelaySamples;
        const float* pre = preDelay.buffer.data();
        const int preMask = preDelay.mask;
        const float inputGain = g.inputGain;
        const auto read = [&](int j, int n, float fr) __attribute__((always_inline)) {
            const float a = pre[(preWrite + j - n) & preMask];
            const float b = pre[(preWrite + j - n - 1) & preMask];
            return (a + (b - a) * fr) * inputGain;
        };
        if (s + (g.preDelayTarget - s) * kPreDelayGlide == s) {
            const int n = static_cast<int>(s);
            const float fr = s - static_cast<float>(n);
            const int from = preWrite - n - 1; // b of frame 0
            if (from >= 0 && from + len <= preMask) {
                const float* b = pre + from;
                for (int j = 0; j < len; ++j)
                    x[j] = (b[j + 1] + (b[j] - b[j + 1]) * fr) * inputGain;
            } else {
                for (int j = 0; j < len; ++j)
                    x[j] = read(j, n, fr);
            }
        } else {
            for (int j = 0; j < len; ++j) {
                s += (g.preDelayTarget - s) * kPreDelayGlide;
                const int n = static_cast<int>(s);
                x[j] = read(j, n, s - static_cast<float>(n));
            }
            preDelaySamples = s;
        }
    }

    // The meters' powers ride beside the filters: lanes tail, input.
    TankSpan ref;
    for (int j = 0; j < len; ++j)
        ref[j] = 0.5f * (xl[j] * xl[j] + xr[j] * xr[j]);
    const float width = g.width, wet = g.wet, dry = g.dry, wet2 = g.wet2;
    Float4 powers{tailPower, inputPower, 0.0f, 0.0f};
    const Float4 powerCoefs{tailCoef, inputCoef, 0.0f, 0.0f};

    // The recurrences. Filter lanes: 0 the low cut's first stage, 1 the left high cut, 2 the low
    // cut's second stage, 3 the right high cut.
    TankLanes tank; // lanes: half A's, half B's interpolated read; half A's, half B's damping
    TankSpan wetL, wetR;
    {
        Float4 state{interpA, interpB, dampA.state, dampB.state};
        SvfLanes filters;
        filters.load(lowCut1, highCutL, lowCut2, highCutR);
        SvfLanes::Out last01{}, last23{};
        filters.runStaggered(
            len,
            [&](int j) __attribute__((always_inline)) {
                const Float4 u = coef[j] * (in[j] - state);
                const Float4 y = __builtin_shufflevector(base[j], state, 0, 1, 6, 7) + u;
                tank[j] = y;
                state = __builtin_shufflevector(y, y + u, 0, 1, 6, 7);
                return Float4{x[j], sumL[j], 0.0f, 0.0f};
            },
            [&](int j, const SvfLanes::Out& o) __attribute__((always_inline)) {
                return Float4{0.0f, 0.0f, o.hp[0], sumR[j]};
            },
            [&](int j, const SvfLanes::Out& o01, const SvfLanes::Out& o23)
                __attribute__((always_inline)) {
                    x[j] = o23.hp[2];
                    wetL[j] = o01.lp[1];
                    wetR[j] = o23.lp[3];
                    const float mid = 0.5f * (wetL[j] + wetR[j]);
                    const float side = 0.5f * (wetL[j] - wetR[j]) * width;
                    const float wl = mid + side;
                    const float wr = mid - side;
                    const Float4 target{0.5f * (wl * wl + wr * wr) * wet2, ref[j], 0.0f, 0.0f};
                    powers += powerCoefs * (target - powers);
                    last01 = o01;
                    last23 = o23;
                });
        filters.store(lowCut1, highCutL, lowCut2, highCutR, last01, last23);
        interpA = state[0];
        interpB = state[1];
        dampA.state = state[2];
        dampB.state = state[3];
    }

    // The input diffusers.
    for (int k = 0; k < 4; ++k)
        allpassSpan(lines[kDiffuser1 + k], x.data(), len, kDiffuserGains[k]);

    // Half A takes the previous frame's half B output, half B this frame's half A output.
    TankSpan feedback, half, y;
    feedback[0] = feedbackB;
    for (int j = 1; j < len; ++j)
        feedback[j] = b2[j - 1] * D;
    for (int j = 0; j < len; ++j)
        half[j] = halfInput(feedback[j], x[j]);
    // A half's writes from its input: the modulated allpass (interpolated reads in tank lane
    // `lane`), the first delay, the damping (lane + 2) with the freeze bypass and the loop gain,
    // the decay-diffusion allpass and the second delay (the lines in that order from modAllpass).
    const auto writeHalf = [&](int modAllpass, int lane, const TankSpan& delayed1)
        __attribute__((always_inline)) {
        modulatedWrites(lines[modAllpass], half.data(), tank, lane, len, y.data());
        writeSpan(lines[modAllpass + 1], y.data(), len);
        for (int j = 0; j < len; ++j)
            y[j] = (tank[j][lane + 2] + g.freeze * (delayed1[j] - tank[j][lane + 2])) * D;
        allpassSpan(lines[modAllpass + 2], y.data(), len, g.diffusion2);
        writeSpan(lines[modAllpass + 3], y.data(), len);
    };
    writeHalf(kModAllpassA, 0, a1);
    for (int j = 0; j < len; ++j)
        half[j] = halfInput(a2[j] * D, x[j]);
    writeHalf(kModAllpassB, 1, b1);
    feedbackB = b2[len - 1] * D;

    tailPower = powers[0];
    inputPower = powers[1];

    // Width, the mix and the powers the auto gain reads.
    TankSpan outPower, gate;
    for (int j = 0; j < len; ++j) {
        const float mid = 0.5f * (wetL[j] + wetR[j]);
        const float side = 0.5f * (wetL[j] - wetR[j]) * width;
        const float wl = mid + side;
        const float wr = mid - side;
        if (g.stereo) {
            wetL[j] = dry * xl[j] + wet * wl;
            wetR[j] = dry * xr[j] + wet * wr;
        } else {
            wetL[j] = wetR[j] = dry * xl[j] + wet * mid;
        }
        outPower[j] = 0.5f * (wetL[j] * wetL[j] + wetR[j] * wetR[j]);
    }
    for (int j = 0; j < len; ++j) {
        yl[j] = wetL[j];
        yr[j] = wetR[j];
    }
    sqrts(ref.data(), gate.data(), len);
    loudness.measureChunk(outPower.data(), ref.data(), gate.data(), len, g.autoOn, gainDb);
    if (!g.autoOn)
        for (int j = 0; j < len; ++j)
            gainDb[j] += g.outputDb;
}

} // namespace orv
