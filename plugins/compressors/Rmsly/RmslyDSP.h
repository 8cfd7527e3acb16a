// The RMS compressor-limiter's signal engine: a stereo-linked RMS detector (4 ms, 12 ms with
// OVEREASY), a hard knee or the 20 dB OVEREASY knee, limiting from COMPRESSION 59.5, an attack
// that speeds up with the depth of the gain change, a constant 120 dB/s release (150 ms
// exponential with OVEREASY), loudness-matched make-up, a 2x tube stage and a phase-aligned dry
// blend; a main needle (gain change or output) and an input needle. At most two channels;
// nothing allocates after prepare().
#pragma once

#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Rmsly/RmslyParams.h"

#include <array>

namespace orv {

class RmslyDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr float kOverEasyKneeDb = 20.0f;
    static constexpr float kFloorDb = -50.0f;
    static constexpr float kReleaseDbPerSecond = 120.0f;
    // Level above threshold after prepare and reset, dB.
    static constexpr float kRestAboveDb = -40.0f;

    // Tube drive 18 * (1/18)^clamp(0.8 ANALOG, 0, 1) with bias 0.04; no conditioning.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 18.0f,
                 .analogFactor = 0.8f,
                 .bias = 0.04f,
                 .rtBias = 0.039981045f,
                 .norm = 1.001425f},
        .input = {},
        .output = {},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothThreshold,
        kSmoothSlope,
        kSmoothKnee,
        kSmoothOutput,
        kSmoothMix,
        kSmoothed
    };

    // Slope of the static curve for COMPRESSION: 1 - 1/ratio, 1 from 59.5 on (limiting).
    static float slopeFor(float compression);
    // Attack time constant in seconds for a step of `depthDb` (> 0) more reduction.
    static float attackSeconds(float depthDb, bool overEasy);

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const RmslyParams& p);

    // The needle METER shows: the input needle for Input, else the main needle.
    const NeedleBallistics& displayedNeedle() const { return showInput ? inputNeedle : needle; }

    float sampleRate = 48000.0f;
    WetDryTail tail{}; // tube stage and dry path
    float detMs = 0.0f;
    float fastCoef = 0.0f;        // detector, 4 ms
    float overEasyCoef = 0.0f;    // detector, 12 ms
    float releaseCoef = 0.0f;     // OVEREASY release, 150 ms
    float releaseStep = 0.0f;     // dB per sample
    float grDb = 0.0f;            // gain change, dB (published as GAIN REDUCTION)
    float aboveDb = kRestAboveDb; // detector level minus threshold, dB
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};      // gain change or output
    NeedleBallistics inputNeedle{}; // input peak, +18 dB
    int needleMode = 0;
    bool showInput = false;
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{};
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<float, kChunk> chunkPower{}; // linked detector input, max x^2
    std::array<float, kChunk> chunkWork{};  // level, target, gain change, gain
    std::array<float, kChunk> chunkGain{};
    std::array<float, kChunk> chunkOutGain{};
};

} // namespace orv
