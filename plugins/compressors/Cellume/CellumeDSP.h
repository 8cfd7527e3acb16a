// The optical leveling amplifier's signal engine: a feedback leveler around a model of an
// electro-optical cell. The detector hears the gain-reduced signal (its band above 1.8 kHz boosted
// by HF EMPHASIS); a peak follower lights a lamp with a square (Compress) or seventh-power (Limit)
// light law; the light drives a fast and a slow photocell stage, the slow one releasing more
// slowly after long heavy leveling. Around the cell: input conditioning, gain-reduction-weighted
// make-up, a 2x tube stage, output conditioning and a phase-aligned dry blend. At most two
// channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/WetDryTail.h"
#include "plugins/compressors/Cellume/CellumeParams.h"
#include "plugins/compressors/Cellume/OpticalCell.h"

#include <array>

namespace orv {

class CellumeDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr double kHfSplitHz = 1800.0;

    // Input conditioning 90 Hz / 40 kHz, output conditioning 90 Hz / 30 kHz, tube drive
    // 16 * 2^(-4 ANALOG) with bias 0.15.
    static constexpr WetDryTail::Config kTail{
        .tube = {.drive = 16.0f,
                 .analogFactor = 1.0f,
                 .bias = 0.15f,
                 .rtBias = 0.14900745f,
                 .norm = 1.0201629f},
        .input = {.on = true, .splitHz = 90.0, .rollOffHz = 40000.0},
        .output = {.on = true, .splitHz = 90.0, .rollOffHz = 30000.0},
    };

    // Order of the per-sample smoothers in `smooth`.
    enum Smoothed {
        kSmoothGain,
        kSmoothMix,
        kSmoothLimit,
        kSmoothDrive,
        kSmoothHf,
        kSmoothCond,
        kSmoothed
    };

    // Detector drive for PEAK REDUCTION: 0.45 dB per step, faded in over the first two steps.
    static float driveFor(float peakReduction);

    // Coefficients for `rate` and a cleared state.
    void prepare(float rate);
    // Clears the signal state, keeping the coefficients; the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels in place or out of place; other channels are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const CellumeParams& p);

    float sampleRate = 48000.0f;
    WetDryTail tail{}; // input conditioning, tube stage, output conditioning, dry path
    std::array<OnePoleLP, kMaxChannels> hfLp{};
    OpticalCell cell{};
    LoudnessAutoGain autoGain{};
    NeedleBallistics needle{};
    int meterMode = 0;
    std::array<ParamSmoother, kSmoothed> smooth{};
    bool primed = false;

private:
    static constexpr int kChunk = WetDryTail::kMaxFrames;
    std::array<std::array<float, kChunk>, kSmoothed> ctl{}; // smoothed controls per sample
    int ctlFilled = 0; // leading samples of ctl holding the controls at rest
    std::array<std::array<float, kChunk>, kMaxChannels> chunkIn{};
    std::array<std::array<float, kChunk>, kMaxChannels> chunkWet{};
    std::array<float, kChunk> chunkGain{};
    std::array<float, kChunk> chunkOutGain{};
};

} // namespace orv
