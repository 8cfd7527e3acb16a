// The FET peak limiter's signal engine: INPUT drives a saturating input stage into a
// stereo-linked instantaneous peak detector with the RATIO row's fixed threshold, knee and slope
// (ALL over-compresses at slope 1.12), exponential ATTACK and RELEASE laws, a gain element that
// adds a second harmonic growing with the reduction, loudness-matched make-up against the raw
// input, a 2x tube stage, output conditioning and a phase-aligned dry blend. At most two
// channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Pinchar/PincharParams.h"

#include <array>

namespace orv {

class PincharDSP {
public:
    static constexpr int kMaxChannels = 2;

    // One RATIO row: ratio, threshold and knee width (dB).
    struct Row {
        float ratio, threshold, knee;
    };
    static constexpr std::array<Row, 5> kRows{{
        {4, -22, 6}, {8, -20, 4}, {12, -18, 3}, {20, -16, 2}, {20, -26, 10}, // ALL
    }};
    static constexpr float kAllSlope = 1.12f;
    static constexpr float kAllReleaseFactor = 0.7f;
    static constexpr float kAllHarmonicFactor = 2.0f;

    // Input conditioning 60 Hz / 40 kHz, output conditioning 60 Hz / 32 kHz, tube drive
    // 12 * (1/12)^ANALOG with bias 0.1.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 12.0f,
                 .analogFactor = 1.0f,
                 .bias = 0.1f,
                 .rtBias = 0.09970469f,
                 .norm = 1.008917f},
        .input = {.on = true, .splitHz = 60.0, .rollOffHz = 40000.0},
        .output = {.on = true, .splitHz = 60.0, .rollOffHz = 32000.0},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothInput,
        kSmoothOutput,
        kSmoothMix,
        kSmoothThreshold,
        kSmoothSlope,
        kSmoothKnee,
        kSmoothCond,
        kSmoothed
    };

    // The gain element: v reduced by G plus its second harmonic 2 (1 - G) h2 v^2.
    static float gainElement(float v, float gain, float h2) {
        return v + 2.0f * (1.0f - gain) * h2 * v * v;
    }

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const PincharParams& p);

    float sampleRate = 48000.0f;
    WetDryTail tail{}; // input and output conditioning, tube stage and dry path
    AttackRelease follower{};
    float grDb = 0.0f; // gain change, dB (published as GAIN REDUCTION)
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};
    int meterMode = 0;
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{};
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<float, kChunk> chunkWork{}; // input gain, level, target, gain change, gain
    std::array<float, kChunk> chunkRefPower{};
    std::array<float, kChunk> chunkOutGain{};
};

} // namespace orv
