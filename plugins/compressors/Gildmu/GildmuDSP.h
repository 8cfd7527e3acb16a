// The variable-mu limiter's signal engine: a feedback limiter whose peak detector hears the signal
// after the gain element (each sample takes the gain of the previous one), with an amplitude-ratio
// gain law, fast and slow envelopes from a six-row time-constant table, the applied gain floored at
// -30 dB, linked Left/Right or independent mid and side (Lat/Vert) operation and an optional
// detector high-pass. Around it: input conditioning, a reduction-dependent colour term,
// loudness-matched make-up against the raw input, a 2x tube stage, output conditioning, a
// phase-aligned DRY/WET blend and two needles. At most two channels; nothing allocates after
// prepare().
#pragma once

#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/DetectorHighPass.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Gildmu/GildmuParams.h"

#include <array>

namespace orv {

class GildmuDSP {
public:
    static constexpr int kMaxChannels = 2;

    // One row per TIME CONSTANT position: attack time constant, fast release time, slow attack
    // time constant, slow release time (seconds). Release times are the fall to a tenth (2.3 time
    // constants); a slow attack of 1e9 s leaves the slow envelope at 0 dB.
    struct TimeRow {
        float attack;
        float fastRelease;
        float slowAttack;
        float slowRelease;
    };
    static constexpr std::array<TimeRow, 6> kTimes = {{
        {0.0002f, 0.3f, 1e9f, 0.3f},
        {0.0002f, 0.8f, 1e9f, 0.8f},
        {0.0004f, 2.0f, 1e9f, 2.0f},
        {0.0008f, 5.0f, 1e9f, 5.0f},
        {0.0002f, 2.0f, 1.5f, 10.0f},
        {0.0004f, 0.3f, 1.0f, 10.0f},
    }};
    // Detector high-pass cut-offs per AGC FILTER position; 0 is off.
    static constexpr std::array<float, 4> kAgcFilterHz = {0.0f, 90.0f, 180.0f, 300.0f};

    // Each 6 dB of reduction per unit of the detected peak's excess over the threshold.
    static constexpr float kDbPerExcess = 6.0f;
    static constexpr float kFloorDb = -30.0f;

    // Output end: input conditioning (run by the engine before the gain element), tube stage and
    // output conditioning, mirrored on the dry path.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 12.0f,
                 .analogFactor = 0.9f,
                 .bias = 0.07f,
                 .rtBias = 0.069898538f,
                 .norm = 1.0043607f},
        .input = {.on = true, .splitHz = 80.0, .rollOffHz = 35000.0},
        .output = {.on = true, .splitHz = 70.0, .rollOffHz = 28000.0},
    };

    // Fast (e1) and slow (e2) envelopes in dB with their coefficients: c0 fast attack, c1 fast
    // release, c2 slow attack, c3 slow release.
    struct Envelope {
        float e1 = 0.0f;
        float e2 = 0.0f;
        float c0 = 0.0f;
        float c1 = 0.0f;
        float c2 = 0.0f;
        float c3 = 0.0f;
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothInputGain,
        kSmoothOutput,
        kSmoothThreshold, // linear
        kSmoothMix,
        kSmoothConditioning,
        kSmoothed
    };

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const GildmuParams& p);
    // Envelope and detector high-pass coefficients for the clamped positions, where they changed.
    void configure(int timeConstant, int agcFilter);

    float sampleRate = 48000.0f;
    WetDryTail tail; // conditioning stages, half-band pair, tube stage, dry aligner, mix
    std::array<Envelope, kMaxChannels> env{};         // per slot: left/mid, right/side
    SwitchedDetectorHighPass agcHp;                   // detector high-pass
    std::array<float, kMaxChannels> gain{1.0f, 1.0f}; // per slot, from the previous sample
    std::array<float, kMaxChannels> reduction{};      // per slot, in units of 6 dB
    LoudnessAutoGain autoGain{};
    std::array<NeedleBallistics, kMaxChannels> needle{};
    int meterMode = 0; // 0 gain reduction, 1 output
    std::array<ParamSmoother, kSmoothed> smooth{};
    int cachedTimeConstant = -1;
    bool primed = false;

private:
    // The gain loop over one chunk: conditioned input, gain element, envelopes, colour; leaves the
    // reduced signal in chunkWet and the gains in chunkGain, and steps the needles toward the
    // gains with `gainNeedles`.
    void runGainLoop(int channels, int len, bool midSide, float colour, bool gainNeedles);

    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkGain{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkReduction{};
    std::array<float, kChunk> chunkRefPower{};
};

} // namespace orv
