// The passive tube equalizer set's signal engine: per channel a 2x FIR oversampler around seven
// knob-curve equalizer sections (two low shelves, a high bell, a high shelf, three mid bells), a
// third-order low cut and high cut faded in through their own mix, and a tube stage; a dry/wet
// fade against the input delayed by the oversampler's 96 samples, the loudness match with OUTPUT
// and a VU needle at the host rate. At most two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/Biquad.h"
#include "framework/dsp/DelayedLoudnessMatch.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/TubeStage.h"
#include "plugins/equalizers/Valvora/ValvoraParams.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv {

// Frequency tables, Hz, by parameter step.
inline constexpr float kVlLowHz[4] = {20.0f, 30.0f, 60.0f, 100.0f};
inline constexpr float kVlHighHz[7] = {3000.0f,  4000.0f,  5000.0f, 8000.0f,
                                       10000.0f, 12000.0f, 16000.0f};
inline constexpr float kVlAttenHz[3] = {5000.0f, 10000.0f, 20000.0f};
inline constexpr float kVlMidLowHz[5] = {200.0f, 300.0f, 500.0f, 700.0f, 1000.0f};
inline constexpr float kVlDipHz[11] = {200.0f,  300.0f,  500.0f,  700.0f,  1000.0f, 1500.0f,
                                       2000.0f, 3000.0f, 4000.0f, 5000.0f, 7000.0f};
inline constexpr float kVlMidHighHz[5] = {1500.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f};
inline constexpr float kVlLowCutHz[11] = {0.0f,   50.0f,  80.0f,   100.0f,  150.0f, 250.0f,
                                          500.0f, 750.0f, 1000.0f, 1500.0f, 2000.0f};
// Step 10 is Off and never looked up.
inline constexpr float kVlHighCutHz[10] = {1500.0f, 2000.0f, 3000.0f,  4000.0f,  5000.0f,
                                           6000.0f, 8000.0f, 10000.0f, 12000.0f, 15000.0f};

class ValvoraDSP {
public:
    using Oversampler = DelayedLoudnessMatch::Oversampler;
    static constexpr int kMaxChannels = 2;
    static constexpr int kEqSections = 7;  // LOW BOOST, LOW ATTEN, HIGH BOOST, HIGH ATTEN, 3 mids
    static constexpr int kCutSections = 4; // low cut first, second order; high cut first, second
    static constexpr int kLatency = DelayedLoudnessMatch::kDelay;

    // Knob curves, sampled at knob 0, 2.5, 5, 7.5 and 10.
    using Curve = std::array<float, 5>;
    static constexpr Curve lbG = {0.0f, 0.75f, 6.0f, 12.0f, 18.75f};
    static constexpr Curve lbR = {1.733f, 1.733f, 0.9f, 0.6f, 0.333f};
    static constexpr Curve lbQ = {0.6f, 0.6f, 0.5f, 0.5f, 0.4f};
    static constexpr Curve laG = {0.0f, -0.75f, -5.25f, -12.0f, -20.0f};
    static constexpr Curve laR = {1.8f, 1.8f, 1.167f, 0.8f, 0.5f};
    static constexpr Curve laQ = {0.4f, 0.4f, 0.5f, 0.5f, 0.4f};
    static constexpr Curve hbG = {0.0f, 1.0f, 3.25f, 6.62f, 12.0f};
    static constexpr Curve haG = {0.0f, -1.88f, -5.75f, -12.0f, -22.88f};
    static constexpr Curve pkN = {0.0f, 0.04f, 0.32f, 0.64f, 1.0f};

    // A curve's value at a knob position (clamped to 0..10), straight lines between its points.
    static float curve(const Curve& table, float knob);

    // The tube stage.
    static constexpr float kTubeDrive = 16.0f;
    static constexpr float kTubeAnalogFactor = 0.5f;
    static constexpr float kTubeBias = 0.15f;
    static constexpr float kTubeNorm = 1.0201629f;

    void prepare(float sampleRate);
    // Clears the running state; the smoothed values and the wet fade survive.
    void reset();
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const ValvoraParams& p);
    // Redesigns every section from the smoothed values when they or a selection changed.
    void design(const ValvoraParams& p, bool lowCutOn, bool highCutOn);
    // Whether design() would keep the sections as they are. Asked for every chunk: built with the
    // caller, so that the widest build of process() does not call into the baseline build here.
    [[gnu::always_inline]] bool designMatches(const ValvoraParams& p, bool lowCutOn,
                                              bool highCutOn) const {
        const DesignKey key = designKeyOf(p, lowCutOn, highCutOn);
        bool same = designKey[8] == key[8] && designKey[9] == key[9];
        for (int k = 0; k < 8 && same; ++k)
            same = std::fabs(key[k] - designKey[k]) <= kKeyTolerance;
        return same;
    }

    float needlePosition() const { return needle.pos; }
    float makeupDb() const { return match.makeupDb(); }
    float sampleRate() const { return fs; }
    float cutMixValue() const { return smooth[kCutMix]; }
    float wetMixValue() const { return smooth[kWetMix]; }
    const Biquad* eqSections() const { return eq.data(); }
    const Biquad* cutSections() const { return cut.data(); }

private:
    // Order of the smoothed values.
    enum Smoothed {
        kLowBoost,
        kLowAtten,
        kHighBoost,
        kHighAtten,
        kPeakLow,
        kDip,
        kPeakHigh,
        kBandwidth,
        kOutput,
        kAnalog,
        kCutMix,
        kWetMix,
        kSmoothed
    };
    static constexpr int kKeys = 10;
    static constexpr float kKeyTolerance = 0.002f;
    // The eight smoothed knobs, then the frequency selections and the cuts folded into two.
    using DesignKey = std::array<float, kKeys>;
    [[gnu::always_inline]] DesignKey designKeyOf(const ValvoraParams& p, bool lowCutOn,
                                                 bool highCutOn) const {
        DesignKey key{};
        for (int k = 0; k < 8; ++k)
            key[k] = smooth[k];
        key[8] = static_cast<float>(position(valvora::kLowFreq, p.lowFreq) +
                                    4 * position(valvora::kHighFreq, p.highFreq) +
                                    28 * position(valvora::kAttenSel, p.attenSel));
        key[9] = static_cast<float>(position(valvora::kMidLowFreq, p.midLowFreq) +
                                    5 * position(valvora::kDipFreq, p.dipFreq) +
                                    55 * position(valvora::kMidHighFreq, p.midHighFreq) +
                                    275 * position(valvora::kLowCut, p.lowCut) +
                                    3025 * position(valvora::kHighCut, p.highCut) +
                                    33275 * (lowCutOn ? 1 : 0) + 66550 * (highCutOn ? 1 : 0));
        return key;
    }
    // A position held to its parameter's positions.
    static int position(valvora::Param id, int i) {
        return std::clamp(i, 0, paramIndex(valvora::kParams[id].maxValue));
    }

    using EqChain = lanes::ActiveCascade<kEqSections>;
    using CutChain = lanes::ActiveCascade<kCutSections>;

    static void runSections(EqChain& eqChain, CutChain& cutChain, Float2* eqOut, Float2* cutOut,
                            int m);

    float fs = 48000.0f;
    float fsi = 96000.0f;
    float coeff = 0.1f;
    std::array<Oversampler, kMaxChannels> fir{};
    std::array<Biquad, kEqSections> eq{};
    std::array<Biquad, kCutSections> cut{};
    // Per channel, {s1, s2} per section: equalizer then cut sections.
    std::array<std::array<double, 2 * kEqSections>, kMaxChannels> eqState{};
    std::array<std::array<double, 2 * kCutSections>, kMaxChannels> cutState{};
    TubeStage tube{1.0f, kTubeBias, 0.0f, kTubeNorm};
    DelayedLoudnessMatch match{};
    NeedleBallistics needle{};
    // Per channel, the guarded inputs of the oversampler's present rest (the last kRecent of
    // them, a ring ending at recentEnd) and how many it has missed (kRecent + 1 for more). The
    // oversampler's state depends on the inputs its interpolation phases read (padded runs
    // included) for each of the samples its decimation keeps: kRecent covers them and a block.
    static constexpr int kRecent = 320;
    static_assert(kRecent >= 2 * Oversampler::kPhaseLength + Oversampler::kBlock);
    std::array<std::array<float, kRecent>, kMaxChannels> recent{};
    std::array<int, kMaxChannels> recentEnd{};
    std::array<int, kMaxChannels> rested{};
    // Adds len inputs of channel c to those its oversampler missed.
    void keepRecent(int c, const float* x, int len);
    // Brings channel c's oversampler to where it would be had it run while it rested.
    void catchUp(int c);

    std::array<float, kSmoothed> smooth{};
    DesignKey designKey{};
    bool primed = false;

    // A span of wet chunks (see process()): their guarded inputs, their 2x samples with the
    // channels side by side (the equalizer's output, then a copy through the cuts) and each
    // chunk's smoothed controls.
    static constexpr int kChunk = ParamSmoother::kChunkFrames;
    static constexpr int kSpanChunks = 16;
    static constexpr int kSpan = kSpanChunks * kChunk;
    struct WetControls {
        float cutMix, wetMix, analog, outputDb;
        bool tubeOn;
    };
    std::array<std::array<float, kSpan>, kMaxChannels> guarded{};
    // The span's reference (the delayed input) and its wet/dry mix, per channel.
    std::array<std::array<float, kSpan>, kMaxChannels> drySpan{}, mixSpan{};
    std::array<Float2, 2 * kSpan> eqSpan{}, cutSpan{};
    std::array<WetControls, kSpanChunks> wetControls{};
};

} // namespace orv
