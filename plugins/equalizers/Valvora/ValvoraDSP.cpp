#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "framework/dsp/BiquadLanes.h"
#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr int kChunk = ParamSmoother::kChunkFrames;
constexpr float kActive = 0.0001f; // knob targets and fades below this count as off
constexpr float kNoDesignKey = -1e9f;

} // namespace

void ValvoraDSP::prepare(float sampleRate) {
    fs = sampleRate;
    fsi = 2.0f * sampleRate;
    coeff = ParamSmoother::chunkCoef(sampleRate);
    for (auto& f : fir)
        f.design(2);
    match.prepare(sampleRate);
    needle.set(sampleRate);
    tube.rtBias = RationalTanh(kTubeBias);
    reset();
}

void ValvoraDSP::reset() {
    for (auto& f : fir)
        f.reset();
    for (auto& s : eqState)
        s.fill(0.0);
    for (auto& s : cutState)
        s.fill(0.0);
    match.reset();
    needle.reset();
    designKey.fill(kNoDesignKey);
    primed = false;
}

void ValvoraDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const ValvoraParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);

    const float program = p.programIn >= 0.5f ? 1.0f : 0.0f;
    const float mid = p.midIn >= 0.5f ? 1.0f : 0.0f;
    const bool filter = p.filterIn >= 0.5f;
    const bool lowCutOn = filter && p.lowCut > 0;
    const bool highCutOn = filter && p.highCut < 10;
    const bool autoOn = p.autoGain >= 0.5f;

    std::array<float, kSmoothed> target{};
    target[kLowBoost] = program * std::clamp(p.lowBoost, 0.0f, 10.0f);
    target[kLowAtten] = program * std::clamp(p.lowAtten, 0.0f, 10.0f);
    target[kHighBoost] = program * std::clamp(p.highBoost, 0.0f, 10.0f);
    target[kHighAtten] = program * std::clamp(p.highAtten, 0.0f, 10.0f);
    target[kPeakLow] = mid * std::clamp(p.midPeakLow, 0.0f, 10.0f);
    target[kDip] = mid * std::clamp(p.midDip, 0.0f, 10.0f);
    target[kPeakHigh] = mid * std::clamp(p.midPeakHigh, 0.0f, 10.0f);
    target[kBandwidth] = std::clamp(p.bandwidth, 0.0f, 10.0f);
    target[kOutput] = std::clamp(p.output, -12.0f, 12.0f);
    target[kAnalog] = p.analog < 100.0f ? std::max(0.0f, p.analog * 0.01f) : 1.0f;
    target[kCutMix] = lowCutOn || highCutOn ? 1.0f : 0.0f;
    bool active = lowCutOn || highCutOn || target[kAnalog] > 0.0f;
    for (int k = kLowBoost; k <= kPeakHigh; ++k)
        active = active || target[k] > kActive;
    target[kWetMix] = active ? 1.0f : 0.0f;

    if (!primed) {
        for (int k = 0; k < kSmoothed; ++k)
            if (k != kWetMix) smooth[k] = target[k];
        primed = true;
    }

    // The second lane of a mono run works on scratch state.
    std::array<double, 2 * kEqSections> spareEq{};
    std::array<double, 2 * kCutSections> spareCut{};
    double* eqRight = n > 1 ? eqState[1].data() : spareEq.data();
    double* cutRight = n > 1 ? cutState[1].data() : spareCut.data();

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        for (int k = 0; k < kSmoothed; ++k)
            smooth[k] += (target[k] - smooth[k]) * coeff;
        if (!active && smooth[kWetMix] < kActive) smooth[kWetMix] = 0.0f;
        design(p, lowCutOn, highCutOn);
        tube.set(kTubeDrive, kTubeAnalogFactor, smooth[kAnalog]);
        const bool tubeOn = smooth[kAnalog] > kActive;
        const float cutMix = smooth[kCutMix];
        const float wetMix = smooth[kWetMix];

        lanes::BiquadPair<kEqSections> eqPair;
        lanes::BiquadPair<kCutSections> cutPair;
        eqPair.load(eq.data(), eq.data(), eqState[0].data(), eqRight);
        cutPair.load(cut.data(), cut.data(), cutState[0].data(), cutRight);

        for (int i = start; i < start + len; ++i) {
            float dry[kMaxChannels] = {};
            float up[kMaxChannels][8] = {}; // room for any factor the oversampler may hold
            float x[kMaxChannels] = {};
            for (int c = 0; c < n; ++c) {
                x[c] = finiteOrZero(in[c][i]);
                dry[c] = match.delayed(c, x[c]);
            }
            if (n == 2)
                Oversampler::upPair(fir[0], fir[1], x[0], x[1], up[0], up[1]);
            else
                fir[0].up(x[0], up[0]);
            for (int k = 0; k < 2; ++k) {
                const lanes::Float2 e = eqPair.process(lanes::Float2{up[0][k], up[1][k]});
                const lanes::Float2 cuts = cutPair.process(e);
                const lanes::Float2 y = e + (cuts - e) * cutMix;
                for (int c = 0; c < n; ++c)
                    up[c][k] = tubeOn ? tube.process(y[c]) : y[c];
            }
            float v[kMaxChannels] = {};
            for (int c = 0; c < n; ++c) {
                const float w = fir[c].down(up[c]);
                v[c] = wetMix > 0.0f ? dry[c] + (w - dry[c]) * wetMix : dry[c];
                match.feed(c, dry[c], v[c]);
            }
            const float g = match.finish(autoOn, smooth[kOutput]);
            float level = 0.0f;
            for (int c = 0; c < n; ++c) {
                out[c][i] = v[c] * g;
                level += std::fabs(out[c][i]);
            }
            needle.step(level / static_cast<float>(n));
        }
        eqPair.store(eqState[0].data(), eqRight);
        cutPair.store(cutState[0].data(), cutRight);
    }
}

} // namespace orv
