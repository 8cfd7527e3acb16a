#include "plugins/space/Platura/PlaturaDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"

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

// Allpass of gain k around a ring: the diffusers and the decay-diffusion allpasses.
inline float allpass(PlaturaDSP::Ring& r, float x, float k) {
    const float d = r.before(r.length);
    const float w = x - k * d;
    r.write(w);
    return d + k * w;
}

// The tank's modulated allpass (gain of opposite sign), read through a first-order allpass
// interpolator at a delay of length + m samples.
inline float modAllpass(PlaturaDSP::Ring& r, float x, float m, float& interp) {
    const float pos = static_cast<float>(r.length - 1) + m;
    const int n = static_cast<int>(pos);
    const float fr = pos - static_cast<float>(n);
    const float eta = (1.0f - fr) / (1.0f + fr);
    const float d = r.before(n + 2) + eta * (r.before(n + 1) - interp);
    interp = d;
    const float v = x + PlaturaDSP::kModAllpassGain * d;
    r.write(v);
    return d - PlaturaDSP::kModAllpassGain * v;
}

// The saturator at a tank half's input: unity gain for small signals.
inline float halfInput(float a, float b) {
    return 2.0f * RationalTanh(std::clamp(0.5f * (a + b), -3.0f, 3.0f));
}

inline float readDelay(PlaturaDSP::Ring& r, float x) {
    const float y = r.before(r.length);
    r.write(x);
    return y;
}

} // namespace

void PlaturaDSP::Ring::allocate(int minSize, int delay) {
    buffer.assign(std::bit_ceil(static_cast<unsigned>(std::max(minSize, 1))), 0.0f);
    mask = static_cast<int>(buffer.size()) - 1;
    writeIndex = 0;
    length = delay;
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
        const float wet = 1.4f * std::pow(std::sin(mixFactor * kPi * 0.5f), 2.0f);
        const float dry = std::cos(mixFactor * kPi * 0.5f);
        const float freeze = freezeAmount;
        const float D = loopGain + (1.0f - loopGain) * freeze;
        const float diffusion2 = std::clamp(D + 0.15f, 0.25f, 0.5f);
        const float inputGain = 1.0f - freeze;
        const float wet2 = wet * wet;
        const float outDb = outputDb;
        const float exc = 0.5f * excursion;

        // The output gains' dB per frame, turned into gains after the loop, four at a time.
        std::array<float, kChunk> yl, yr, gainDb;
        for (int i = start; i < end; ++i) {
            const float xl = guardSample(inL[i]);
            const float xr = stereo ? guardSample(inR[i]) : xl;

            // Pre-delay, linearly interpolated.
            preDelaySamples += (preDelayTarget - preDelaySamples) * kPreDelayGlide;
            preDelay.write(0.5f * (xl + xr));
            const int n = static_cast<int>(preDelaySamples);
            const float fr = preDelaySamples - static_cast<float>(n);
            const float a = preDelay.since(n);
            const float b = preDelay.since(n + 1);
            float x = (a + (b - a) * fr) * inputGain;

            lowCut1.process(x);
            lowCut2.process(lowCut1.hp);
            x = lowCut2.hp;
            for (int k = 0; k < 4; ++k)
                x = allpass(lines[kDiffuser1 + k], x, kDiffuserGains[k]);

            phase += phaseInc;
            if (phase > kPhaseWrap) phase -= kPhaseWrap;
            const float mA = (std::sin(0.9f * phase) + 1.0f) * exc;
            const float mB = (std::cos(1.1f * phase) + 1.0f) * exc;

            // Half A.
            float v = modAllpass(lines[kModAllpassA], halfInput(feedbackB, x), mA, interpA);
            v = readDelay(lines[kDelayA1], v);
            float lp = dampA.process(v);
            v = (lp + freeze * (v - lp)) * D;
            v = allpass(lines[kAllpassA], v, diffusion2);
            const float halfA = readDelay(lines[kDelayA2], v) * D;

            // Half B.
            v = modAllpass(lines[kModAllpassB], halfInput(halfA, x), mB, interpB);
            v = readDelay(lines[kDelayB1], v);
            lp = dampB.process(v);
            v = (lp + freeze * (v - lp)) * D;
            v = allpass(lines[kAllpassB], v, diffusion2);
            feedbackB = readDelay(lines[kDelayB2], v) * D;

            float sumL = 0.0f;
            float sumR = 0.0f;
            for (int k = 0; k < kTaps; ++k) {
                sumL += kLeftTaps[k].sign * lines[kLeftTaps[k].line].since(leftOffsets[k]);
                sumR += kRightTaps[k].sign * lines[kRightTaps[k].line].since(rightOffsets[k]);
            }
            highCutL.process(sumL);
            highCutR.process(sumR);
            const float mid = 0.5f * (highCutL.lp + highCutR.lp);
            const float side = 0.5f * (highCutL.lp - highCutR.lp) * widthFactor;
            const float wl = mid + side;
            const float wr = mid - side;

            tailPower += tailCoef * (0.5f * (wl * wl + wr * wr) * wet2 - tailPower);
            const float refPower = 0.5f * (xl * xl + xr * xr);
            inputPower += inputCoef * (refPower - inputPower);

            const int k = i - start;
            if (stereo) {
                yl[k] = dry * xl + wet * wl;
                yr[k] = dry * xr + wet * wr;
            } else {
                yl[k] = yr[k] = dry * xl + wet * mid;
            }
            loudness.measure(0.5f * (yl[k] * yl[k] + yr[k] * yr[k]), refPower, std::sqrt(refPower));
            const float makeup = loudness.update(autoOn);
            gainDb[k] = autoOn ? makeup : makeup + outDb;
        }
        const int len = end - start;
        dbToGainsApprox(gainDb.data(), gainDb.data(), len);
        for (int k = 0; k < len; ++k)
            outL[start + k] = yl[k] * gainDb[k];
        if (stereo)
            for (int k = 0; k < len; ++k)
                outR[start + k] = yr[k] * gainDb[k];
    }
}

} // namespace orv
