#include "plugins/mastering/Shavlo/ShavloDSP.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// ShavloDSP::clip, always inlined, so that the loops over a row of samples vectorise.
[[gnu::always_inline]] inline float kneeClip(float s, float t, float w) {
    if (w < 0.0001f) return std::clamp(s, -1.0f, 1.0f);
    // KneeClip's curve, with the framework's inline tanh.
    const float m = std::fabs(s);
    if (m <= t) return s;
    return std::copysign(std::min(t + w * tanhApprox((m - t) / w), 1.0f), s);
}

} // namespace

float ShavloDSP::clip(float s, float t, float w) {
    return kneeClip(s, t, w);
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

    static_assert(kChunk <= Oversampler::kBlock);
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(frames - start, kChunk);
        ParamSmoother::advanceChunk(driveSmooth, drive, chunkCoef);
        ParamSmoother::advanceChunk(outputSmooth, output, chunkCoef);
        ParamSmoother::advanceChunk(softenSmooth, soften, chunkCoef);
        const float gIn = std::pow(10.0f, driveSmooth / 20.0f);
        const float gOut = std::pow(10.0f, outputSmooth / 20.0f);
        const float t = 1.0f - softenSmooth / 100.0f;
        const float w = softenSmooth / 100.0f;

        // Channel by channel over the chunk: up, clip, down, the clip in place in the
        // decimator's rows (a row per phase); each frame's peaks before and after the clip taken
        // over its oversampled samples of every channel (finite, as the input is guarded).
        std::array<float, kChunk> before{}, after{};
        for (int c = 0; c < n; ++c) {
            std::array<float, kChunk> x, y;
            for (int i = 0; i < len; ++i)
                x[i] = guardSample(in[c][start + i]) * gIn;
            float* const rows = os[c].upRows(x.data(), len);
            for (int k = 0; k < L; ++k) {
                float* const row = rows + k * os[c].rowStride;
                // The clip leaves every sample up to t as it is (the hard clip's bound, 1, is
                // above t): a row with none over it keeps its peaks.
                bool over = false;
                for (int i = 0; i < len; ++i)
                    over |= std::fabs(row[i]) > t;
                if (!over) {
                    for (int i = 0; i < len; ++i) {
                        const float m = std::fabs(row[i]);
                        before[i] = std::max(before[i], m);
                        after[i] = std::max(after[i], m);
                    }
                    continue;
                }
                for (int i = 0; i < len; ++i) {
                    float& s = row[i];
                    before[i] = std::max(before[i], std::fabs(s));
                    s = kneeClip(s, t, w);
                    after[i] = std::max(after[i], std::fabs(s));
                }
            }
            os[c].downRows(len, y.data());
            for (int i = 0; i < len; ++i) {
                float v = y[i] * gOut;
                if (p.clipGuard) v = std::clamp(v, -1.0f, 1.0f);
                out[c][start + i] = v;
                const float m = std::fabs(v);
                outPeak[c] = std::max(outPeak[c], m);
                holdPeak[c] = m > holdPeak[c] ? m : holdPeak[c] * peakDecay;
            }
        }
        for (int i = 0; i < len; ++i) {
            const float r =
                before[i] > 1e-6f
                    ? std::min(0.0f, 20.0f * std::log10(std::max(1e-9f, std::max(after[i], 1e-9f) /
                                                                            before[i])))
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
