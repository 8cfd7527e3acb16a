// The opto tube compressor's signal engine: a saturating input stage, a stereo-linked 5 ms RMS
// detector with a fixed 8 dB knee, an optical cell (a fast and a slow stage and a memory that
// lengthens the slow release after long reduction), a manual attack/release stage or both blended,
// loudness-matched make-up, a 2x tube stage, output conditioning and a phase-aligned dry blend.
// At most two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Lumivo/LumivoParams.h"

#include <array>

namespace orv {

class LumivoDSP {
public:
    static constexpr int kMaxChannels = 2;

    static constexpr float kKneeDb = 8.0f;
    static constexpr float kDetectorSeconds = 0.005f;
    // The cell's fast stage: attack time constant and release 90 % time.
    static constexpr float kFastAttackSeconds = 0.010f;
    static constexpr float kFastReleaseSeconds = 0.075f * AttackRelease::kReleaseTimeConstants;
    static constexpr float kSlowAttackSeconds = 0.5f;
    // The memory fills with a 2 s and empties with a 6 s time constant; 12 dB of reduction or
    // more fills it completely.
    static constexpr float kMemoryFillSeconds = 2.0f;
    static constexpr float kMemoryEmptySeconds = 6.0f;
    static constexpr float kMemoryFullDb = 12.0f;
    // The slow stage's release 90 % time with an empty and with a full memory.
    static constexpr float kSlowReleaseEmpty = 0.4f;
    static constexpr float kSlowReleaseFull = 3.0f;
    // Share of the slow stage in the blended gain change.
    static constexpr float kSlowShare = 0.4f;

    // Tube stage (drive 14 at ANALOG 0 down to 1 at 100), input conditioning (80 Hz split) and
    // output conditioning (70 Hz split), both rolling off at 40 kHz.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 14.0f,
                 .analogFactor = 1.0f,
                 .bias = 0.16f,
                 .rtBias = 0.15879665f,
                 .norm = 1.0229465f},
        .input = {.on = true, .splitHz = 80.0, .rollOffHz = 40000.0},
        .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothThreshold,
        kSmoothSlope,
        kSmoothGain,
        kSmoothMix,
        kSmoothSat,
        kSmoothed
    };

    // Coefficients for `rate` and a cleared state; the manual times are computed again.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const LumivoParams& p);
    // Manual attack (ms) and release (s) coefficients, recomputed only when the times changed.
    void configure(float attackMs, float releaseSeconds);

    float sampleRate = 48000.0f;
    WetDryTail tail{};  // input and output conditioning, tube stage and dry path
    float detMs = 0.0f; // detector mean square
    float detCoef = 0.0f;
    // Cell stages in dB (0 = no reduction) and the memory 0..1.
    float fast = 0.0f;
    float slow = 0.0f;
    float manualDb = 0.0f;
    float memory = 0.0f;
    float grDb = 0.0f; // gain change
    AttackRelease fastStage{};
    AttackRelease slowStage{}; // its release follows the memory per sample
    AttackRelease manualStage{};
    float memoryFill = 0.0f;
    float memoryEmpty = 0.0f;
    float cachedAttack = -1.0f; // seconds the manual coefficients were made from
    float cachedRelease = -1.0f;
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};
    std::array<float, 2> meterScale{kNeedleScale18Db, kNeedleScale8Db};
    int meterMode = 0;
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;
    // The gain change of one chunk from the targets in chunkWork, into chunkWork.
    void runCell(int mode, int len);

    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkSat{}; // after the input stage
    std::array<float, kChunk> chunkWork{};                          // targets, then gains
    std::array<float, kChunk> chunkOutGain{};
};

} // namespace orv
