#include "plugins/space/Echovan/EchovanDSP.h"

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

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
constexpr double kLfoHz = 0.45;
constexpr float kMaxModSeconds = 0.002f;
// Ducking: 0.4 dB per dB of input envelope above -50 dBFS at DUCK 100 %, at most 20 dB.
constexpr float kDuckFloorDb = 50.0f;
constexpr float kDuckSlope = 0.4f;

// Four-point (Catmull-Rom) read at `delay` samples before w, never closer than 2 samples.
inline float cubicAt(const float* line, int mask, int w, float delay) {
    const float d = std::max(2.0f, delay);
    const int n = static_cast<int>(d);
    const float t = d - static_cast<float>(n);
    const int i = w - n;
    const float ym1 = line[(i + 1) & mask];
    const float y0 = line[i & mask];
    const float y1 = line[(i - 1) & mask];
    const float y2 = line[(i - 2) & mask];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

using EchoSpan = std::array<float, EchovanDSP::kChunk>;

// One line's reads over a span of len frames from write position w (offset: each frame's
// modulation in samples), crossfading (equal power) while a time change runs. Every read is of
// a frame before the span.
inline void readLine(const float* line, int mask, int w, EchovanDSP::Tap& tap, const float* offset,
                     float fadeStep, int len, float* out) {
    EchoSpan at;
    for (int j = 0; j < len; ++j)
        at[j] = tap.delayNow + offset[j];
    // The settled delay while no fade runs; a fade that ends within the span hands its
    // frames after the end to the new delay.
    int fadeEnd = 0;
    EchoSpan next, fadeIn, fadeOut;
    while (tap.fading && fadeEnd < len) {
        const int j = fadeEnd++;
        next[j] = tap.delayNext + offset[j];
        const float angle = tap.fadePos * kHalfPi;
        fadeIn[j] = std::sin(angle);
        fadeOut[j] = std::cos(angle);
        tap.fadePos += fadeStep;
        if (tap.fadePos >= 1.0f) {
            tap.delayNow = tap.delayNext;
            tap.fading = false;
            for (int k = fadeEnd; k < len; ++k)
                at[k] = tap.delayNow + offset[k];
        }
    }
    for (int j = 0; j < len; ++j)
        out[j] = cubicAt(line, mask, w + j, at[j]);
    for (int j = 0; j < fadeEnd; ++j)
        out[j] = cubicAt(line, mask, w + j, next[j]) * fadeIn[j] + out[j] * fadeOut[j];
}

// Where a span's writes into a line go: in place, or where they would wrap into `scratch`;
// commitLine completes them.
inline float* lineSpan(float* line, int mask, int w, int len, float* scratch) {
    return w + len <= mask + 1 ? line + w : scratch;
}

inline void commitLine(float* line, int mask, int w, int len, const float* written) {
    if (written != line + w)
        for (int j = 0; j < len; ++j)
            line[(w + j) & mask] = written[j];
}

// The most frames of a span whose reads (at least `delay` samples back, never closer than
// 2, the cubic read's newest point one frame nearer) all precede the span.
inline int spanFor(float delay, int most) {
    const int n = static_cast<int>(std::max(2.0f, delay));
    return std::clamp(n - 1, 1, most);
}

} // namespace

float EchovanDSP::readCubic(const float* line, int mask, int w, float delay) {
    return cubicAt(line, mask, w, delay);
}

void EchovanDSP::prepare(float rate) {
    sampleRate = rate;
    const double sr = rate;
    const auto size = std::bit_ceil(static_cast<unsigned>(static_cast<int>(kLineSeconds * sr) + 8));
    lineL.assign(size, 0.0f);
    lineR.assign(size, 0.0f);
    mask = static_cast<int>(size) - 1;
    phaseInc = static_cast<float>(2.0 * std::numbers::pi * kLfoHz / sr);
    chunkCoef = ParamSmoother::chunkCoef(sr);
    fadeStep = static_cast<float>(1.0 / (0.03 * sr));
    echoCoef = onePoleCoef(0.08, sr);
    inputCoef = onePoleCoef(0.03, sr);
    duckAttack = onePoleCoef(0.004, sr);
    duckRelease = onePoleCoef(0.25, sr);
    loudness.set(sr, LoudnessAutoGain::kSpaceAverageSeconds);
    reset();
}

void EchovanDSP::reset() {
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    lowCutL.reset();
    lowCutR.reset();
    highCutL.reset();
    highCutR.reset();
    for (Tap& tap : taps) {
        tap.fadePos = 0.0f;
        tap.fading = false;
    }
    phase = 0.0f;
    echoPower = inputPower = 0.0f;
    duckEnv = duckDb = 0.0f;
    loudness.reset();
    started = false;
}

EchovanDSP::Targets EchovanDSP::targets(const EchovanParams& p) const {
    const float msToSamples = 0.001f * sampleRate;
    Targets t{};
    t.delayL = std::clamp(p.timeLMs, kMinTimeMs, kMaxTimeMs) * msToSamples;
    t.delayR = std::clamp(p.timeRMs, kMinTimeMs, kMaxTimeMs) * msToSamples;
    using namespace echovan;
    const auto held = [](Param id, float v) { return clampToRange(kParams[id], v); };
    t.feedback = held(kFeedback, p.feedback) / 100.0f;
    t.freeze = p.freeze >= 0.5f ? 1.0f : 0.0f;
    t.pingPong = p.pingPong == 1 ? 1.0f : 0.0f;
    t.lowCutHz = held(kLowCut, p.lowCut);
    t.highCutHz = held(kHighCut, p.highCut);
    t.width = held(kWidth, p.width) / 100.0f;
    t.mix = held(kMix, p.mix) / 100.0f;
    t.outputDb = held(kOutput, p.output);
    t.duck = held(kDuck, p.duck) / 100.0f;
    t.modDepth = held(kMod, p.mod) / 100.0f * kMaxModSeconds * sampleRate;
    return t;
}

void EchovanDSP::advanceControls(const Targets& t) {
    const float c = chunkCoef;
    ParamSmoother::advanceChunk(widthFactor, t.width, c);
    ParamSmoother::advanceChunk(mixFactor, t.mix, c);
    ParamSmoother::advanceChunk(outputDb, t.outputDb, c);
    ParamSmoother::advanceChunk(modDepth, t.modDepth, c);
    ParamSmoother::advanceChunk(freezeAmount, t.freeze, c);
    ParamSmoother::advanceChunk(feedback, t.feedback, c);
    ParamSmoother::advanceChunk(duckAmount, t.duck, c);
    ParamSmoother::advanceChunk(pingPong, t.pingPong, c);
    ParamSmoother::advanceChunkGeometric(lowCutHz, t.lowCutHz, c);
    ParamSmoother::advanceChunkGeometric(highCutHz, t.highCutHz, c);

    const double sr = sampleRate;
    if (lowCutDesign.due(lowCutHz, 0.0f)) {
        lowCutL.set(std::clamp(static_cast<double>(lowCutHz), 16.0, 0.45 * sr), sr);
        lowCutR.copyCoefficients(lowCutL);
    }
    if (highCutDesign.due(highCutHz, 0.0f)) {
        highCutL.set(std::clamp(static_cast<double>(highCutHz), 16.0, 0.45 * sr), sr);
        highCutR.copyCoefficients(highCutL);
    }

    const float delays[2] = {t.delayL, t.delayR};
    for (int k = 0; k < 2; ++k) {
        Tap& tap = taps[k];
        if (!tap.fading && std::fabs(delays[k] - tap.delayNow) > 0.5f) {
            tap.delayNext = delays[k];
            tap.fadePos = 0.0f;
            tap.fading = true;
        }
    }
}

void EchovanDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const EchovanParams& p) {
    if (frames <= 0 || channels <= 0) return;
    for (int c = 2; c < channels; ++c)
        if (out[c] != in[c]) std::copy_n(in[c], frames, out[c]);

    const Targets t = targets(p);
    if (!started) {
        taps[0].delayNow = t.delayL;
        taps[1].delayNow = t.delayR;
        feedback = t.feedback;
        freezeAmount = t.freeze;
        pingPong = t.pingPong;
        lowCutHz = t.lowCutHz;
        highCutHz = t.highCutHz;
        widthFactor = t.width;
        mixFactor = t.mix;
        outputDb = t.outputDb;
        duckAmount = t.duck;
        modDepth = t.modDepth;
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
        const float mix = mixFactor;
        const float dryGain = mix <= 0.5f ? 1.0f : 2.0f * (1.0f - mix);
        const float wetGain = mix <= 0.5f ? 2.0f * mix : 1.0f;
        const float freeze = freezeAmount;
        const float F = feedback + freeze * (1.0f - feedback);
        const float inputGain = 1.0f - freeze;
        const float pp = pingPong;
        const float depth = modDepth;
        const float width = widthFactor;
        const float duckScale = kDuckSlope * duckAmount;
        const float outDb = outputDb;
        const int len = end - start;

        // Stage by stage over the chunk: the input side (guard, LFO, duck envelope and gain),
        // the loop through the lines, then the meters' powers and the auto gain. Only the lines'
        // loop carries the echoes; the level conversions run over the whole chunk. The states
        // live in locals, so that the line writes do not force them through memory.
        std::array<float, kChunk> xl, xr, offL, offR, refPower, yl, yr, wl, wr, gain;
        std::array<float, kChunk> wetG{};
        for (int i = 0; i < len; ++i) {
            xl[i] = guardSample(inL[start + i]);
            xr[i] = stereo ? guardSample(inR[start + i]) : xl[i];
        }
        float ph = phase;
        for (int i = 0; i < len; ++i) {
            ph += phaseInc;
            if (ph > kTwoPi) ph -= kTwoPi;
            offL[i] = depth * (1.0f + std::sin(ph));
            offR[i] = depth * (1.0f + std::cos(ph));
        }
        phase = ph;
        float env = duckEnv;
        for (int i = 0; i < len; ++i) {
            const float peak = std::max(std::fabs(xl[i]), std::fabs(xr[i]));
            env += (peak - env) * (peak > env ? duckAttack : duckRelease);
            wetG[i] = env;
        }
        duckEnv = env;
        for (int i = 0; i < len; ++i) {
            const float envDb = 20.0f * log10Approx(std::max(1e-9f, wetG[i]));
            wetG[i] = -duckScale * std::clamp(envDb + kDuckFloorDb, 0.0f, kDuckFloorDb);
        }
        duckDb = wetG[len - 1];
        for (int i = 0; i < len; ++i)
            wetG[i] = wetGain * dbToGainApprox(wetG[i]);

        runLines(ChunkGains{freeze, F, inputGain, pp, width}, len, xl.data(), xr.data(),
                 offL.data(), offR.data(), wetG.data(), wl.data(), wr.data());

        float echo = echoPower, input = inputPower;
        for (int i = 0; i < len; ++i) {
            echo += echoCoef * (0.5f * (wl[i] * wl[i] + wr[i] * wr[i]) - echo);
            refPower[i] = 0.5f * (xl[i] * xl[i] + xr[i] * xr[i]);
            input += inputCoef * (refPower[i] - input);
        }
        echoPower = echo;
        inputPower = input;
        if (stereo)
            for (int i = 0; i < len; ++i) {
                yl[i] = dryGain * xl[i] + wl[i];
                yr[i] = dryGain * xr[i] + wr[i];
            }
        else
            for (int i = 0; i < len; ++i)
                yl[i] = yr[i] = dryGain * xl[i] + 0.5f * (wl[i] + wr[i]);
        LoudnessAutoGain matcher = loudness;
        for (int i = 0; i < len; ++i) {
            matcher.measure(0.5f * (yl[i] * yl[i] + yr[i] * yr[i]), refPower[i],
                            std::sqrt(refPower[i]));
            gain[i] = matcher.update(autoOn);
        }
        loudness = matcher;
        const float gainOffsetDb = autoOn ? 0.0f : outDb;
        for (int i = 0; i < len; ++i)
            gain[i] = dbToGainApprox(gain[i] + gainOffsetDb);
        for (int i = 0; i < len; ++i)
            outL[start + i] = yl[i] * gain[i];
        if (stereo)
            for (int i = 0; i < len; ++i)
                outR[start + i] = yr[i] * gain[i];
    }
}

} // namespace orv

namespace orv {

// The loop through the lines, span by span: a span reads only frames written before it, so the
// reads, the echo filters (four in the lanes of one vector, the high cuts a frame behind the low
// cuts) and the line writes each run over the whole span.
ORV_SIMD_CLONES void EchovanDSP::runLines(const ChunkGains& c, int len, const float* xl,
                                          const float* xr, const float* offL, const float* offR,
                                          const float* wetG, float* wl, float* wr) {
    SvfLanes filters;
    filters.load(lowCutL, lowCutR, highCutL, highCutR);
    SvfLanes::Out last01{}, last23{};
    for (int start = 0; start < len;) {
        int most = std::min(kChunk, len - start);
        for (const Tap& tap : taps) {
            most = spanFor(tap.delayNow, most);
            if (tap.fading) most = spanFor(tap.delayNext, most);
        }
        const int n = most;
        const int w = writeIndex;
        EchoSpan rl, rr, el, er;
        readLine(lineL.data(), mask, w, taps[0], offL + start, fadeStep, n, rl.data());
        readLine(lineR.data(), mask, w, taps[1], offR + start, fadeStep, n, rr.data());
        filters.runStaggered(
            n,
            [&](int j) __attribute__((always_inline)) {
                return Float4{rl[j], rr[j], 0.0f, 0.0f};
            },
            [&](int, const SvfLanes::Out& o) __attribute__((always_inline)) {
                return __builtin_shufflevector(o.hp, o.hp, 0, 1, 0, 1);
            },
            [&](int j, const SvfLanes::Out& o01, const SvfLanes::Out& o23)
                __attribute__((always_inline)) {
                    el[j] = o23.lp[2];
                    er[j] = o23.lp[3];
                    last01 = o01;
                    last23 = o23;
                });
        EchoSpan scratchL, scratchR;
        float* toL = lineSpan(lineL.data(), mask, w, n, scratchL.data());
        float* toR = lineSpan(lineR.data(), mask, w, n, scratchR.data());
        const float* x0 = xl + start;
        const float* x1 = xr + start;
        const float* g = wetG + start;
        for (int j = 0; j < n; ++j) {
            const float eL = el[j] + c.freeze * (rl[j] - el[j]);
            const float eR = er[j] + c.freeze * (rr[j] - er[j]);
            const float inLine =
                (x0[j] + c.pingPong * (0.5f * (x0[j] + x1[j]) - x0[j])) * c.inputGain;
            const float inLineR = (1.0f - c.pingPong) * x1[j] * c.inputGain;
            const float cl = eL + c.pingPong * (eR - eL);
            const float cr = eR + c.pingPong * (eL - eR);
            toL[j] = 2.0f * RationalTanh(0.5f * (inLine + c.feedback * cl));
            toR[j] = 2.0f * RationalTanh(0.5f * (inLineR + c.feedback * cr));
            const float mid = 0.5f * (eL + eR);
            const float side = 0.5f * (eL - eR) * c.width;
            wl[start + j] = (mid + side) * g[j];
            wr[start + j] = (mid - side) * g[j];
        }
        commitLine(lineL.data(), mask, w, n, toL);
        commitLine(lineR.data(), mask, w, n, toR);
        writeIndex = (w + n) & mask;
        start += n;
    }
    filters.store(lowCutL, 0, last01.lp[0], last01.bp[0], last01.hp[0]);
    filters.store(lowCutR, 1, last01.lp[1], last01.bp[1], last01.hp[1]);
    filters.store(highCutL, 2, last23.lp[2], last23.bp[2], last23.hp[2]);
    filters.store(highCutR, 3, last23.lp[3], last23.bp[3], last23.hp[3]);
}

} // namespace orv
