// The six-band character equalizer's signal engine. Everything runs at twice the host rate: a
// half-band pair around two seven-section equalizer sets (L/R, or M/S with a side set), a static
// loudness compensation of the equalizer, an RMS compressor with two-stage release, the analog
// stage (tube for "Punch", low-band conditioning for "Brit"), the MIX blend and the loudness
// auto gain with OUTPUT; a 3 Hz DC blocker after decimation. At most two channels; nothing
// allocates after prepare().
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/KWeightingFilter.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/TubeStage.h"
#include "plugins/equalizers/Hexvan/HexvanParams.h"

#include <array>
#include <vector>

namespace orv {

namespace lanes {
struct HalfbandLanes;
}

// Band frequency tables, Hz.
inline constexpr float kHpfHz[5] = {0.0f, 50.0f, 80.0f, 160.0f, 300.0f};
inline constexpr float kLowHz[5] = {15.0f, 35.0f, 60.0f, 110.0f, 220.0f};
inline constexpr float kLmHz[5] = {200.0f, 400.0f, 800.0f, 1500.0f, 3000.0f};
inline constexpr float kHmHz[5] = {1500.0f, 3000.0f, 5000.0f, 7000.0f, 10000.0f};
inline constexpr float kHighHz[4] = {8000.0f, 10000.0f, 12000.0f, 16000.0f};
inline constexpr float kAirHz[5] = {2500.0f, 5000.0f, 10000.0f, 20000.0f, 40000.0f};
// Mid-band Q by selector position; 0 is Auto.
inline constexpr float kQTable[5] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f};

class HexvanDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kSections = 7; // HPF first order, HPF second order, LOW, LM, HM, HIGH, AIR
    static constexpr int kBands = 5;

    // Weight of the side set's power response in the compensation.
    static constexpr double kSideWeight = 0.1;

    // Analog stage constants.
    static constexpr float kTubeDrive = 16.0f;
    static constexpr float kTubeAnalogFactor = 0.45f;
    static constexpr float kTubeBias = 0.04f;
    static constexpr float kTubeNorm = 1.001425f;
    static constexpr float kSplitHz = 90.0f;
    static constexpr float kTopLowPassHz = 60000.0f;

    // Coefficients for the host rate and a cleared state.
    void prepare(float sampleRate);
    // Clears the running state, keeping coefficients and the ring length; the next call loads
    // its smoothed values and redesigns.
    void reset();
    // Processes min(channels, 2) channels in place or out of place.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const HexvanParams& params);

    // Writes the seven sections of one set (states untouched) at the internal rate.
    void designSet(Biquad* sections, const EqSet& set, const float* gains,
                   const HexvanParams& params) const;
    // The level correction in dB cancelling the K-weighted loudness change of the main set, or of
    // main and side together (sideSet may be null).
    double compensationDb(const Biquad* mainSet, const Biquad* sideSet) const;
    // Squared magnitude of the K-weighting curve at hz.
    static double kWeight(double hz);

    // Meter readings, read by the unit after process().
    float needlePosition() const { return needle.pos; }
    float gainReductionDb() const { return grDb; }
    float compensationDbValue() const { return compDb; }
    float makeupDb() const { return autoGain.makeupDb; }

    float internalRate() const { return rate2x; }
    const Biquad* set(int index) const { return sections[index].data(); }

private:
    struct Controls {
        float outputDb = 0.0f;
        float mixAmount = 1.0f;
        float thresholdDb = -13.2f;
        float slope = 0.0f;
        float gains[2][kBands] = {};
    };
    using DesignKey = std::array<int, 16>;

    void smoothBlock(const Controls& target, bool& changed);
    DesignKey keyOf(const HexvanParams& p) const;
    // Whether a span's chunks all keep the present design: none is due, and no band gain moves
    // toward target t.
    bool designHolds(const Controls& t, const HexvanParams& p) const;
    void redesign(const HexvanParams& p);
    // The equalizer over m internal samples from io (n channels).
    void equalize(Float2* io, int m, int n, bool ms, bool autoOn);
    void equalizePair(Float2* io, int m, bool ms, bool autoOn);
    // The span's len frames of two channels up to 2x through hb into `dry`, equalized there, where
    // the equalizer has one section to run; else false, and nothing done.
    bool upEqualized(lanes::HalfbandLanes& hb, const float* left, const float* right, int len,
                     bool ms, bool autoOn);
    // The stages at the internal rate on the span buffers below (m internal samples from the
    // span's start, n channels), each chunk with its own smoothed controls, ctl[c] for chunk c:
    // the compressor, the colour, the loudness match with the needle beside it, and the make-up.
    void dynamics(int m, int n, float comp01, bool autoOn, float a01, float condK,
                  const Controls* ctl);
    // The colour of m samples from `at` (within one chunk), with MIX at `mix`.
    void colour(int at, int m, int n, float a01, float condK, float mix);

    float hostRate = 48000.0f;
    float rate2x = 96000.0f;
    float blockCoeff = 0.0f;

    std::array<HalfbandOversampler2x, kMaxChannels> halfband{};
    std::array<DcBlocker, kMaxChannels> outDc{};
    std::array<ConditioningStage, kMaxChannels> cond{};
    std::array<std::array<Biquad, kSections>, kMaxChannels> sections{};
    std::array<std::array<std::array<double, 2>, kSections>, kMaxChannels> state{};

    Controls smooth{};
    DesignKey designKey{};
    bool started = false;
    bool redesignPending = true;
    float compDb = 0.0f;
    float compGain = 1.0f; // compensation gain

    // Compressor detector and ballistics.
    std::vector<float> rmsRing;
    int rmsIndex = 0;
    double rmsSum = 0.0;
    float envelope = 0.0f;
    float envCoeff = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float grCoeff = 0.0f;
    float fastGr = 0.0f, slowGr = 0.0f, grDb = 0.0f;
    bool punch = true; // the voice of the present call

    static constexpr int kChunk = 64;        // internal samples of one 32-frame block
    static constexpr int kPart = kChunk / 2; // samples of a stage's step in the span's pipeline
    static constexpr int kSpanChunks = 16;   // chunks that pass each stage together
    static constexpr int kSpan = kSpanChunks * kChunk;
    // Both channels side by side in each sample.
    std::array<Float2, kSpan> dry{};      // equalized signal
    std::array<Float2, kSpan> wet{};      // after compressor, colour, MIX
    std::array<float, kSpan> chunkGain{}; // compressor gain (dB, then linear)
    std::array<float, kSpan> makeup{};    // make-up and OUTPUT gain
    std::array<float, kSpan> squares{};   // the detector's mean squares
    // The output's and the reference's channel sums, side by side, into the loudness weighting.
    std::array<Float2, kSpan> weighIn{};

    TubeStage tube{1.0f, kTubeBias, 0.0f, kTubeNorm};
    LoudnessAutoGain autoGain{};
    // K-weighting of the output sum and of the reference sum: the filter's two sections, and
    // per sum their states {s1, s2} per section.
    std::array<Biquad, 2> loudnessSections{};
    double loudnessState[2][4] = {};
    NeedleBallistics needle{};
};

} // namespace orv
