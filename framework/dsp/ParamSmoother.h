#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace orv {

// One-pole smoothing of a continuous control toward its block target.
//
// Per-sample form: one {value, pole} pair per control; next() once per sample.
// Chunk form: one coefficient per engine (chunkCoef), every value advanced once at the start of
// each chunk of at most kChunkFrames frames, then the engine's filters re-designed where their
// values moved (RedesignCheck).
//
// Either way the engine keeps a primed flag, cleared by prepare and reset: the first block after
// either loads every value with its target instead of gliding from the old one.
struct ParamSmoother {
    static constexpr double kSeconds = 0.02;
    static constexpr int kChunkFrames = 32;
    static constexpr double kChunkSeconds = 0.03;

    float value = 0.0f;
    float pole = 0.0f;

    void set(double rate, double seconds = kSeconds) {
        pole = static_cast<float>(std::exp(-1.0 / (seconds * rate)));
    }

    void load(float target) { value = target; }

    float next(float target) {
        value = (value - target) * pole + target;
        return value;
    }

    // Whether next(target) would return the value unchanged: then it does so for ever (a control
    // at rest, which may sit a unit in the last place off its target).
    bool atRest(float target) const { return (value - target) * pole + target == value; }

    // next(target) for `len` samples into out; at rest, without the recurrence.
    void run(float target, float* out, int len) {
        if (atRest(target)) {
            std::fill_n(out, len, value);
            return;
        }
        float v = value;
        for (int i = 0; i < len; ++i)
            out[i] = v = (v - target) * pole + target;
        value = v;
    }

    // Chunk form: 1 - exp(-32 / (0.03 rate)).
    static float chunkCoef(double rate) {
        return static_cast<float>(-std::expm1(-kChunkFrames / (kChunkSeconds * rate)));
    }

    static void advanceChunk(float& value, float target, float coef) {
        value += coef * (target - value);
    }

    // For frequencies: moves by equal ratios. value and target must be positive.
    static void advanceChunkGeometric(float& value, float target, float coef) {
        value *= std::pow(target / value, coef);
    }
};

// Per-sample form for a set of controls: on the engine's first block (`primed` false) every
// smoother loads its target and `primed` is raised; then each smoother advances over `len`
// samples, its values written to out[s][0 .. len). Controls all at rest are written without the
// recurrences, and not at all where they are already there: `filled` counts the leading samples
// of every out[s] that hold the smoothers' resting values (the engine keeps it with `out`, 0 when
// it does not know; out must not be written elsewhere while it is above 0).
template <std::size_t N, std::size_t Frames>
void smoothChunk(std::array<ParamSmoother, N>& smoothers, const std::array<float, N>& targets,
                 bool& primed, std::array<std::array<float, Frames>, N>& out, int len,
                 int& filled) {
    if (!primed) {
        for (std::size_t s = 0; s < N; ++s)
            smoothers[s].load(targets[s]);
        primed = true;
        filled = 0;
    }
    bool rest = true;
    for (std::size_t s = 0; s < N; ++s)
        rest = rest && smoothers[s].atRest(targets[s]);
    if (rest) {
        // At rest the values stand still, so the samples written before still hold them.
        if (len <= filled) return;
        for (std::size_t s = 0; s < N; ++s)
            std::fill_n(out[s].data(), len, smoothers[s].value);
        filled = len;
        return;
    }
    filled = 0;
    std::array<ParamSmoother, N> local = smoothers; // in registers inside the loop
    for (int i = 0; i < len; ++i)
        for (std::size_t s = 0; s < N; ++s)
            out[s][i] = local[s].next(targets[s]);
    smoothers = local;
}

// The same, writing out every time.
template <std::size_t N, std::size_t Frames>
void smoothChunk(std::array<ParamSmoother, N>& smoothers, const std::array<float, N>& targets,
                 bool& primed, std::array<std::array<float, Frames>, N>& out, int len) {
    int filled = 0;
    smoothChunk(smoothers, targets, primed, out, len, filled);
}

// The value a filter was last designed from. due() answers whether the smoothed value has moved
// more than the filter's threshold since that design, and if so remembers the new value, so slow
// sweeps still re-design once their accumulated change exceeds the threshold.
struct RedesignCheck {
    float designedFrom = 0.0f;

    bool due(float value, float threshold) {
        if (std::fabs(value - designedFrom) <= threshold) return false;
        designedFrom = value;
        return true;
    }

    void remember(float value) { designedFrom = value; }
};

} // namespace orv
