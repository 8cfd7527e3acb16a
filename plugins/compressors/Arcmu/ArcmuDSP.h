// The variable-mu dynamics processor's signal engine: a feed-forward compressor with two
// detectors on one sidechain (after an optional two-pole low cut): a 20 ms RMS detector followed
// by a fast and a slow envelope, and an instantaneous peak detector whose threshold sits PEAK
// CREST dB higher. Both go through the same soft-knee law and each channel takes the deepest of
// its three envelopes; STEREO SENS blends each channel's detector between the linked maximum and
// its own level. After the gain element: a reduction-dependent colour term, loudness-matched
// make-up, then (while ANALOG is up) conditioning, a 2x tube stage and a second conditioning,
// blended with a phase-aligned dry path by MIX. At ANALOG 0 the colour, conditioning and tube are
// bypassed and the dry path is the raw input. Three needles: the main one (by METER), gain
// reduction and output. At most two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/DetectorHighPass.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"

#include <array>
#include <cstdint>

namespace orv {

class ArcmuDSP {
public:
    static constexpr int kMaxChannels = 2;

    // Sidechain low-cut frequencies per SC LOW CUT position; 0 is off.
    static constexpr std::array<float, 5> kLowCutHz = {0.0f, 40.0f, 80.0f, 120.0f, 200.0f};
    // Mean-square time constant of the RMS detector.
    static constexpr float kRmsSeconds = 0.02f;
    // The slow RMS envelope attacks with this time constant and releases this many times slower
    // than the fast one.
    static constexpr float kSlowAttackSeconds = 0.6f;
    static constexpr float kSlowReleaseFactor = 4.0f;
    // ANALOG (as a fraction) at or below which colour, conditioning and tube are bypassed.
    static constexpr float kAnalogOff = 0.0001f;
    // Colour amount per unit of ANALOG, and the conditioning's saturation gain k = a * 0.6 + 0.02.
    static constexpr float kColourPerAnalog = 0.14f;
    static constexpr float kConditioningPerAnalog = 0.6f;
    static constexpr float kConditioningBase = 0.02f;
    static constexpr float kAnalogSmoothSeconds = 0.05f;

    // Conditioning (run by the tail right before the oversampler), tube stage, output
    // conditioning; mirrored on the dry path.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 14.0f,
                 .analogFactor = 0.85f,
                 .bias = 0.06f,
                 .rtBias = 0.059936073f,
                 .norm = 1.0032064f},
        .input = {.on = true, .splitHz = 80.0, .rollOffHz = 40000.0},
        .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0},
        .inputBeforeTube = true,
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothThreshold, // dB
        kSmoothCrest,     // dB
        kSmoothSlope,     // 1 - 1 / ratio
        kSmoothKnee,      // dB
        kSmoothMakeup,    // dB
        kSmoothMix,       // fraction
        kSmoothSens,      // fraction
        kSmoothAnalog,    // fraction, 50 ms
        kSmoothed
    };

    // The RMS path's envelopes, dB.
    struct RmsEnvelope {
        float fast = 0.0f;
        float slow = 0.0f;
    };

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients and the cached settings; the next block
    // loads its smoothers.
    void reset();
    // Envelope coefficients where the three times changed, the low cut where its position did.
    void configure(const ArcmuParams& p);
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const ArcmuParams& p);

    float sampleRate = 48000.0f;
    WetDryTail tail; // conditioning stages, half-band pair, tube stage, dry aligners, mix
    SwitchedDetectorHighPass lowCut;
    float msCoef = 0.0f;  // mean-square coefficient (20 ms)
    AttackRelease fast{}; // attack, RMS release
    AttackRelease slow{}; // 0.6 s attack, four times the RMS release
    AttackRelease peak{}; // attack, peak release
    std::array<float, 3> cachedTimes{-1.0f, -1.0f, -1.0f}; // attack, peak, RMS release (s)
    std::array<float, kMaxChannels> meanSquare{};
    std::array<RmsEnvelope, kMaxChannels> rms{};
    std::array<float, kMaxChannels> peakEnv{};
    std::array<float, kMaxChannels> gainDb{}; // each channel's gain change after the last block
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};    // main needle, by METER
    NeedleBallistics grNeedle{};  // gain reduction
    NeedleBallistics outNeedle{}; // output, +18 dB
    int meterMode = 0;            // 0 gain reduction, 1 output +4, 2 output +10
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;

    // Detectors, envelopes and gain element over one chunk: the reduced signal in chunkWet and the
    // deepest gain change in chunkGrMin.
    void runDetectors(int channels, int len);
    template <int N> [[gnu::always_inline]] inline void runDetectorsOf(int len);

    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<std::array<float, kChunk>, kMaxChannels> power{};      // detector powers
    std::array<std::array<float, kChunk>, kMaxChannels> rmsTarget{};  // RMS path target, dB
    std::array<std::array<float, kChunk>, kMaxChannels> peakTarget{}; // peak path target, dB
    std::array<std::array<float, kChunk>, kMaxChannels> gr{};         // gain change, dB
    std::array<float, kChunk> chunkGrMin{};
    std::array<float, kChunk> chunkRefPower{};
    std::array<float, kChunk> chunkColour{}; // colour amount
    std::array<float, kChunk> chunkGain{};   // make-up in dB, then the output gain
    std::array<float, kChunk> chunkOut18{};  // output needle targets on the +18 dB scale
    std::array<float, kChunk> chunkOut8{};   // and on the +8 dB scale
    std::array<float, kChunk> chunkCond{};
    std::array<std::uint8_t, kChunk> chunkBypass{};
};

} // namespace orv
