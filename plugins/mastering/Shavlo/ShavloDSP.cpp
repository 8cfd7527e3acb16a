#include "plugins/mastering/Shavlo/ShavloDSP.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>

namespace orv {

float ShavloDSP::clip(float s, float t, float w) {
    if (w < 0.0001f) return std::clamp(s, -1.0f, 1.0f);
    // KneeClip's curve, with the framework's inline tanh.
    const float m = std::fabs(s);
    if (m <= t) return s;
    return std::copysign(std::min(t + w * tanhApprox((m - t) / w), 1.0f), s);
}

void ShavloDSP::prepare(float rate) {
    sampleRate = rate;
    chunkCoef = ParamSmoother::chunkCoef(rate);
    clipRelease = std::exp(-1.0f / (0.3f * rate));
    peakDecay = std::exp(-1.0f / (1.5f * rate));
    for (int f = kFactors - 1; f >= 0; --f)
        for (Oversampler& o : oversamplers[f])
            o.design(2 << f);
    factor = -1;
    reset();
}

void ShavloDSP::clearOversamplers() {
    for (auto& set : oversamplers)
        for (Oversampler& o : set)
            o.reset();
}

void ShavloDSP::reset() {
    clearOversamplers();
    outPeak.fill(0.0f);
    holdPeak.fill(0.0f);
    clipDb = 0.0f;
    started = false;
}

void ShavloDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const ShavloParams& p) {
    const int n = std::clamp(channels, 0, kMaxChannels);
    const int index = std::clamp(p.oversampling, 0, kFactors - 1);
    const int L = 2 << index;
    if (L != factor) {
        // As after a fresh design: the new set starts from silence.
        for (Oversampler& o : oversamplers[index])
            o.reset();
        factor = L;
    }
    auto& os = oversamplers[index];

    using namespace shavlo;
    const float drive = clampToRange(kParams[kDrive], p.driveDb);
    const float output = clampToRange(kParams[kOutput], p.outputDb);
    const float soften = clampToRange(kParams[kSoften], p.soften);
    if (!started) {
        driveSmooth = drive;
        outputSmooth = output;
        softenSmooth = soften;
        started = true;
    }

    std::array<float, 8> over{};
    for (int start = 0; start < frames; start += kChunk) {
        const int end = std::min(frames, start + kChunk);
        ParamSmoother::advanceChunk(driveSmooth, drive, chunkCoef);
        ParamSmoother::advanceChunk(outputSmooth, output, chunkCoef);
        ParamSmoother::advanceChunk(softenSmooth, soften, chunkCoef);
        const float gIn = std::pow(10.0f, driveSmooth / 20.0f);
        const float gOut = std::pow(10.0f, outputSmooth / 20.0f);
        const float t = 1.0f - softenSmooth / 100.0f;
        const float w = softenSmooth / 100.0f;

        for (int i = start; i < end; ++i) {
            float before = 0.0f, after = 0.0f;
            for (int c = 0; c < n; ++c) {
                os[c].up(guardSample(in[c][i]) * gIn, over.data());
                for (int k = 0; k < L; ++k) {
                    before = std::max(before, std::fabs(over[k]));
                    over[k] = clip(over[k], t, w);
                    after = std::max(after, std::fabs(over[k]));
                }
                float y = os[c].down(over.data()) * gOut;
                if (p.clipGuard) y = std::clamp(y, -1.0f, 1.0f);
                out[c][i] = y;
                const float m = std::fabs(y);
                outPeak[c] = std::max(outPeak[c], m);
                holdPeak[c] = m > holdPeak[c] ? m : holdPeak[c] * peakDecay;
            }
            const float r =
                before > 1e-6f
                    ? std::min(0.0f,
                               20.0f * std::log10(std::max(1e-9f, std::max(after, 1e-9f) / before)))
                    : 0.0f;
            clipDb = r < clipDb ? r : r + (clipDb - r) * clipRelease;
        }
    }
    if (n == 1) {
        outPeak[1] = outPeak[0];
        holdPeak[1] = holdPeak[0];
    }
}

} // namespace orv
