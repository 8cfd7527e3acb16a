#include "plugins/equalizers/Polisque/PolisqueDSP.h"

#include "framework/dsp/BiquadLanes.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr int kChunk = ParamSmoother::kChunkFrames;
constexpr float kNoDesignKey = -1e9f;

} // namespace

void PolisqueDSP::prepare(float sampleRate) {
    fs = sampleRate;
    fsi = 2.0f * sampleRate;
    coeff = ParamSmoother::chunkCoef(sampleRate);
    for (auto& f : fir)
        f.design(2);
    match.prepare(sampleRate);
    reset();
}

void PolisqueDSP::reset() {
    for (auto& f : fir)
        f.reset();
    for (auto& s : lowShelf)
        s.reset();
    for (auto& s : highShelf)
        s.reset();
    for (auto& s : bellState)
        s.fill(0.0);
    match.reset();
    designKey.fill(kNoDesignKey);
    primed = false;
}

void PolisqueDSP::process(const float* const* in, float* const* out, int channels, int frames,
                          const PolisqueParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);
    const bool autoOn = p.autoGain >= 0.5f;
    const bool lowShift = p.lowShift >= 0.5f;

    const float scale = polisque::kRangeDb[std::clamp(p.range, 0, 2)] / 12.0f;
    std::array<float, kSmoothed> target{};
    target[kLowShelf] = std::clamp(p.lowShelf, -12.0f, 12.0f) * scale;
    target[kLowGain] = std::clamp(p.lowGain, -12.0f, 12.0f) * scale;
    target[kMidGain] = std::clamp(p.midGain, -12.0f, 12.0f) * scale;
    target[kHighGain] = std::clamp(p.highGain, -12.0f, 12.0f) * scale;
    target[kHighShelf] = std::clamp(p.highShelf, -12.0f, 12.0f) * scale;
    target[kOutput] = std::clamp(p.output, -12.0f, 12.0f);
    if (!primed) {
        smooth = target;
        primed = true;
    }

    // The second lane of a mono run works on scratch state.
    std::array<double, 2 * kBells> spare{};
    double* rightState = n > 1 ? bellState[1].data() : spare.data();

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        for (int k = 0; k < kSmoothed; ++k)
            smooth[k] += (target[k] - smooth[k]) * coeff;
        design(p, lowShift);

        lanes::BiquadPair<kBells> pair;
        pair.load(bellSections.data(), bellSections.data(), bellState[0].data(), rightState);
        for (int i = start; i < start + len; ++i) {
            float x[kMaxChannels] = {};
            float up[kMaxChannels][8] = {}; // room for any factor the oversampler may hold
            for (int c = 0; c < n; ++c)
                x[c] = finiteOrZero(in[c][i]);
            if (n == 2)
                Oversampler::upPair(fir[0], fir[1], x[0], x[1], up[0], up[1]);
            else
                fir[0].up(x[0], up[0]);
            for (int k = 0; k < 2; ++k) {
                lanes::Float2 v{};
                for (int c = 0; c < n; ++c)
                    v[c] = lowShelf[c].process(up[c][k]);
                v = pair.process(v);
                for (int c = 0; c < n; ++c)
                    up[c][k] = highShelf[c].process(v[c]);
            }
            float wet[kMaxChannels] = {};
            for (int c = 0; c < n; ++c) {
                wet[c] = fir[c].down(up[c]);
                match.feed(c, match.delayed(c, x[c]), wet[c]);
            }
            const float g = match.finish(autoOn, smooth[kOutput]);
            for (int c = 0; c < n; ++c)
                out[c][i] = wet[c] * g;
        }
        pair.store(bellState[0].data(), rightState);
    }
}

} // namespace orv
