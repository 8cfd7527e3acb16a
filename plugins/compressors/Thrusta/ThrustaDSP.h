// The punch bus compressor's signal engine: a 1 ms RMS detector behind the THRUST sidechain
// emphasis (feed-forward or feedback), a soft-knee gain computer with stepped ratio, attack and
// release, stereo link toward the louder channel, output gain with loudness-matched make-up, a 2x
// tube stage, output conditioning and a phase-aligned dry blend. At most two channels; nothing
// allocates after prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Thrusta/ThrustaParams.h"

#include <array>

namespace orv {

class ThrustaDSP {
public:
    static constexpr int kMaxChannels = 2;
    // Per sample of a chunk, the detectors' weights on their input and on the THRUST low-passes'
    // states (90 Hz, 220 Hz, 3 kHz).
    using DetectorWeights = std::array<std::array<float, WetDryTail::kMaxFrames>, 4>;

    static constexpr std::array<float, 7> kRatios = {1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 10.0f, 1000.0f};
    static constexpr std::array<float, 3> kKnees = {0.0f, 6.0f, 12.0f}; // knee width, dB
    static constexpr std::array<float, 7> kAttackSeconds = {0.00003f, 0.0001f, 0.0003f, 0.001f,
                                                            0.003f,   0.01f,   0.03f};
    // Time in which the gain reduction (in dB) falls to a tenth.
    static constexpr std::array<float, 6> kReleaseSeconds = {0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f};

    // Fixed colour of the output stages: the tube stage and the output conditioning (70 Hz split,
    // 40 kHz roll-off); no input conditioning.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 16.0f,
                 .analogFactor = 0.85f,
                 .bias = 0.08f,
                 .rtBias = 0.07984862f,
                 .norm = 1.0056964f},
        .input = {},
        .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothThreshold,
        kSmoothSlope,
        kSmoothKneeWidth,
        kSmoothOutput,
        kSmoothMix,
        kSmoothLink,
        kSmoothThrust,
        kSmoothed
    };

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const ThrustaParams& p);
    // Attack and release coefficients for the two table positions, when they changed.
    void configure(int attack, int release);

    float sampleRate = 48000.0f;
    WetDryTail tail{}; // tube stage, output conditioning and dry path
    // 90 Hz, 220 Hz and 3 kHz low-passes of the THRUST sidechain, channel 0 then channel 1 each.
    std::array<OnePoleLP, 6> thrustLp{};
    std::array<float, kMaxChannels> detMs{}; // detector mean square
    std::array<float, kMaxChannels> grDb{};  // gain state, dB (0 = no reduction)
    std::array<float, kMaxChannels> gain{1.0f, 1.0f};
    std::array<float, kMaxChannels> fbSample{}; // previous gain-reduced input (feedback detector)
    float detCoef = 0.0f;
    AttackRelease follower{};
    int cachedAttack = -1;
    int cachedRelease = -1;
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};
    std::array<float, 2> meterScale{kNeedleScale18Db, kNeedleScale8Db};
    int meterMode = 0;
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    // Stages of one chunk, from and to the chunk scratch below.
    void runFeedForwardControl(int channels, int len);
    template <int Channels> void feedForwardControl(int len);
    // With `withNeedle`, the gain-reduction needle steps in the loop.
    void runFeedbackControl(int channels, int len, bool withNeedle);
    template <int Channels, bool Needle> void feedbackLoop(int len);
    void finishGains(int channels, int len);

    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    // Feed-forward: levels, gain states, gains. Feedback: the knee's factors (in channel 0's).
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWork{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkReduced{};
    std::array<float, kChunk> chunkRefPower{};
    DetectorWeights detWeights{};
    // The THRUST value every one of detWeights' first weightsLen samples was worked out from;
    // weightsLen is 0 while they were worked out from a moving THRUST (or not at all).
    float weightsThrust = 0.0f;
    int weightsLen = 0;
    std::array<float, kChunk> chunkOutGain{};
    std::array<float, kChunk> chunkMinGain{};
};

} // namespace orv
