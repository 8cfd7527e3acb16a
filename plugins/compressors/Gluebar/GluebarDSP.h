// The stereo bus compressor's signal engine: one fully linked 2 ms RMS detector on the louder
// channel (behind an optional sidechain high-pass), a fixed 4 dB soft knee, stepped attack and
// release with an "Auto" release built from two parallel gain states, loudness-matched make-up, a
// 2x tube stage and a parallel mix against a phase-aligned dry signal, plus a VU needle. At most
// two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/DetectorHighPass.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Gluebar/GluebarParams.h"

#include <array>

namespace orv {

class GluebarDSP {
public:
    static constexpr int kMaxChannels = 2;

    static constexpr std::array<float, 3> kRatios = {2.0f, 4.0f, 10.0f};
    static constexpr std::array<float, 6> kAttackSeconds = {0.0001f, 0.0003f, 0.001f,
                                                            0.003f,  0.01f,   0.03f};
    // Time in which the gain reduction (in dB) falls to a tenth; the position after the last is
    // the automatic release.
    static constexpr std::array<float, 4> kReleaseSeconds = {0.1f, 0.3f, 0.6f, 1.2f};
    static constexpr int kAutoRelease = 4;
    // Sidechain high-pass cut-offs; 0 is off.
    static constexpr std::array<float, 5> kScHpfHz = {0.0f, 60.0f, 90.0f, 150.0f, 250.0f};

    static constexpr float kKneeDb = 4.0f;
    static constexpr double kDetectorSeconds = 0.002;
    // Automatic release: the fast state releases like "0.1 s"; the slow state attacks with a
    // 0.9 s time constant and releases like "1.2 s".
    static constexpr float kAutoFastReleaseSeconds = 0.1f;
    static constexpr float kAutoSlowAttackSeconds = 0.9f;
    static constexpr float kAutoSlowReleaseSeconds = 1.2f;
    // With a fixed release the slow state's attack is so slow that it never leaves 0 dB.
    static constexpr float kIdleSlowAttackSeconds = 1e9f;

    // Output end: the tube stage's colour, no conditioning stages.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 20.0f,
                 .analogFactor = 0.8f,
                 .bias = 0.03f,
                 .rtBias = 0.029992001f,
                 .norm = 1.0008005f},
        .input = {},
        .output = {},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed { kSmoothThreshold, kSmoothSlope, kSmoothMakeup, kSmoothMix, kSmoothed };

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const GluebarParams& p);
    // Gain-state and sidechain coefficients for the clamped table positions, where they changed.
    void configure(int attack, int release, int scHpf);

    float sampleRate = 48000.0f;
    WetDryTail tail; // half-band pair, tube stage, 5 Hz blocker, dry aligner, mix
    SwitchedDetectorHighPass sidechainHp; // sidechain high-pass, detector only
    AttackRelease fast;                   // gain-state coefficients
    AttackRelease slow;
    float grFast = 0.0f; // gain states, dB (0 = no reduction)
    float grSlow = 0.0f;
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};
    std::array<float, 2> meterScale{kNeedleScale18Db, kNeedleScale8Db};
    int meterMode = 0;
    std::array<ParamSmoother, kSmoothed> smooth{};
    float detMs = 0.0f; // linked detector mean square
    float detCoef = 0.0f;
    float grDb = 0.0f; // applied gain state: the smaller of the two
    int cachedAttack = -1;
    int cachedRelease = -1;
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<float, kChunk> chunkRefPower{};
    std::array<float, kChunk> chunkGain{}; // mean squares, gain states, gains
};

} // namespace orv
