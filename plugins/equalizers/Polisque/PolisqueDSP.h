// The three-band mastering equalizer's signal engine: per channel a 2x FIR oversampler around a
// first-order low shelf, three bells with asymmetric boost and cut shapes and a first-order high
// shelf, every gain scaled by RANGE; the loudness match against the input delayed by the
// oversampler's 96 samples, with OUTPUT. At most two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/DelayedLoudnessMatch.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/Shelf1.h"
#include "plugins/equalizers/Polisque/PolisqueParams.h"

#include <array>

namespace orv {

class PolisqueDSP {
public:
    using Oversampler = DelayedLoudnessMatch::Oversampler;
    static constexpr int kMaxChannels = 2;
    static constexpr int kBells = 3;
    static constexpr int kLatency = DelayedLoudnessMatch::kDelay;

    // Per Q step: bell Q and gain factor, boosting and cutting.
    static constexpr float kBoostQ[5] = {0.755f, 1.187f, 2.129f, 2.475f, 3.676f};
    static constexpr float kCutQ[5] = {1.21f, 1.635f, 2.522f, 2.878f, 4.039f};
    static constexpr float kBoostG[5] = {1.012f, 1.014f, 1.02f, 1.023f, 1.03f};
    static constexpr float kCutG[5] = {1.16f, 1.065f, 0.994f, 0.982f, 0.96f};

    static constexpr float kBandRatio = 1.025f;    // design frequency over the nominal one
    static constexpr float kMaxHighRatio = 0.477f; // top of the HIGH bell, share of the host rate
    static constexpr double kLowShelfHz[2] = {41.4, 83.3}; // LOW SHIFT off, on
    static constexpr double kLowShelfFloor[2] = {0.015, 0.03};
    static constexpr double kHighShelfHz = 11624.0;

    // The bell prototype of gain gDb at hz with Q step q; `low` gives the LOW bell's skirt (none
    // below the centre). Boosts and cuts of equal size are exact inverses.
    static Analog2 bell(float gDb, int q, double hz, bool low);

    void prepare(float sampleRate);
    // Clears the running state; the smoothed values survive.
    void reset();
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const PolisqueParams& p);
    // Redesigns the shelves and bells when a smoothed gain, a step or LOW SHIFT changed.
    void design(const PolisqueParams& p, bool lowShift);

    float makeupDb() const { return match.makeupDb(); }
    float sampleRate() const { return fs; }
    const Biquad* bells() const { return bellSections.data(); }
    const Shelf1& lowShelfSection() const { return lowShelf[0]; }
    const Shelf1& highShelfSection() const { return highShelf[0]; }

private:
    enum Smoothed { kLowShelf, kLowGain, kMidGain, kHighGain, kHighShelf, kOutput, kSmoothed };

    float fs = 48000.0f;
    float fsi = 96000.0f;
    float coeff = 0.1f;
    std::array<Oversampler, kMaxChannels> fir{};
    std::array<Shelf1, kMaxChannels> lowShelf{};
    std::array<Shelf1, kMaxChannels> highShelf{};
    std::array<Biquad, kBells> bellSections{};
    // Per channel, {s1, s2} per bell.
    std::array<std::array<double, 2 * kBells>, kMaxChannels> bellState{};
    DelayedLoudnessMatch match{};
    std::array<float, kSmoothed> smooth{};
    std::array<float, 8> designKey{};
    bool primed = false;
};

} // namespace orv
