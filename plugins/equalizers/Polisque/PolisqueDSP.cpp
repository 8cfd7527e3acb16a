#include "plugins/equalizers/Polisque/PolisqueDSP.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace orv {

namespace {

constexpr int kChunk = ParamSmoother::kChunkFrames;
static_assert(kChunk <= PolisqueDSP::Oversampler::kBlock);
constexpr float kNoDesignKey = -1e9f;

// A record's value held to its parameter's range.
float held(polisque::Param id, float v) {
    return clampToRange(polisque::kParams[id], v);
}

// Two channels' shelves side by side in the lanes of a vector, each lane the operations of
// Shelf1::process, so the same bits; loaded from the shelves and stored back around a chunk.
struct ShelfLanes {
    Float2 b0, b1, a1, s;

    explicit ShelfLanes(const std::array<Shelf1, PolisqueDSP::kMaxChannels>& q)
        : b0{q[0].b0, q[1].b0}, b1{q[0].b1, q[1].b1}, a1{q[0].a1, q[1].a1}, s{q[0].s, q[1].s} {}

    void store(std::array<Shelf1, PolisqueDSP::kMaxChannels>& q) const {
        q[0].s = s[0];
        q[1].s = s[1];
    }

    Float2 operator()(Float2 x) {
        const Float2 y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }
};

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

ORV_SIMD_CLONES void PolisqueDSP::process(const float* const* in, float* const* out, int channels,
                                          int frames, const PolisqueParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);
    const bool autoOn = p.autoGain >= 0.5f;
    const bool lowShift = p.lowShift >= 0.5f;

    // RANGE scales every gain against the widest range, at which the gains read as marked.
    constexpr float kWidestRangeDb = polisque::kRangeDb[std::size(polisque::kRangeDb) - 1];
    const float scale = polisque::kRangeDb[std::clamp(
                            p.range, 0, static_cast<int>(std::size(polisque::kRangeDb)) - 1)] /
                        kWidestRangeDb;
    std::array<float, kSmoothed> target{};
    target[kLowShelf] = held(polisque::kLowShelf, p.lowShelf) * scale;
    target[kLowGain] = held(polisque::kLowGain, p.lowGain) * scale;
    target[kMidGain] = held(polisque::kMidGain, p.midGain) * scale;
    target[kHighGain] = held(polisque::kHighGain, p.highGain) * scale;
    target[kHighShelf] = held(polisque::kHighShelf, p.highShelf) * scale;
    target[kOutput] = held(polisque::kOutput, p.output);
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

        // Stage by stage over the chunk, so that each loop is short and its iterations overlap:
        // the input oversampled, the filters at twice the rate, then decimation and the match.
        float x[kMaxChannels][kChunk];
        float up[kMaxChannels][2 * kChunk];
        for (int c = 0; c < n; ++c) {
            guardInput(in[c] + start, x[c], len);
            fir[c].upBlock(x[c], len, up[c]);
        }

        lanes::ActiveCascade<kBells> bells;
        bells.gather(bellSections.data(), bellSections.data(), bellState[0].data(), rightState);
        const bool lowOn = !Shelf1::allPassUnchanged(std::span(lowShelf).first(n));
        const bool highOn = !Shelf1::allPassUnchanged(std::span(highShelf).first(n));
        if (n == 2) {
            // The low shelves, the bells and the high shelves skewed over the chunk in one pass.
            Float2 v[2 * kChunk];
            for (int j = 0; j < 2 * len; ++j)
                v[j] = Float2{up[0][j], up[1][j]};
            ShelfLanes low(lowShelf), high(highShelf);
            lanes::PassStage pass;
            if (lowOn && highOn)
                bells.processBlock(v, 2 * len, low, high);
            else if (lowOn)
                bells.processBlock(v, 2 * len, low, pass);
            else if (highOn)
                bells.processBlock(v, 2 * len, pass, high);
            else
                bells.processBlock(v, 2 * len);
            low.store(lowShelf);
            high.store(highShelf);
            for (int j = 0; j < 2 * len; ++j) {
                up[0][j] = v[j][0];
                up[1][j] = v[j][1];
            }
        } else {
            bells.run([&](auto& chain) {
                Shelf1 low0 = lowShelf[0], high0 = highShelf[0];
                for (int j = 0; j < 2 * len; ++j) {
                    Float2 v{lowOn ? low0.process(up[0][j]) : up[0][j], 0.0f};
                    v = chain.process(v);
                    up[0][j] = highOn ? high0.process(v[0]) : v[0];
                }
                lowShelf[0] = low0;
                highShelf[0] = high0;
            });
        }

        float wet[kMaxChannels][kChunk];
        for (int c = 0; c < n; ++c)
            fir[c].downBlock(up[c], len, wet[c]);
        float dry[kMaxChannels][kChunk];
        for (int c = 0; c < n; ++c)
            match.delayBlock(c, x[c], dry[c], len);
        const float* refs[kMaxChannels] = {dry[0], dry[1]};
        const float* wets[kMaxChannels] = {wet[0], wet[1]};
        float gain[kChunk];
        match.gains(refs, wets, n, len, autoOn, smooth[kOutput], gain);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                out[c][start + i] = wet[c][i] * gain[i];
        bells.scatter(bellState[0].data(), rightState);
    }
}

} // namespace orv
