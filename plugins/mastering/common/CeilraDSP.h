// The density and clean limiter engine: the input driven into a short look-ahead peak limiter,
// saturated at twice the rate and blended in parallel (density stage); then raised by PUSH into
// the true-peak clean limiter (clean stage); a K-weighted 1 s loudness meter on the output that can
// set the push toward -14 LUFS. One or two channels; nothing allocates after prepare().
#pragma once

#include "framework/dsp/Lanes.h"
#include "plugins/mastering/common/BlockDelay.h"
#include "plugins/mastering/common/CeilraParams.h"
#include "plugins/mastering/common/OvCleanLimiter.h"
#include "plugins/mastering/common/StereoKWeighting.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace orv {

class CeilraDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr float kLookAheadSeconds = 0.0015f;
    static constexpr float kWindowSeconds = 0.0033f;
    // Frames run stage by stage at a time.
    static constexpr int kBlockFrames = 64;

    void prepare(float rate);
    void reset();
    // Reads and writes the first min(channels, 2) channels; others are untouched.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const CeilraParams& params);

    // Samples from input to output, whatever the stages' settings.
    int latency() const { return window + cleanLatency; }
    // Short-term loudness of the output.
    double lufs() const;

    // Defaults describe 48 kHz until prepare() runs.
    float sampleRate = 48000.0f;
    float smoothCoef = 0.0f;
    float loudnessCoef = 0.0f;
    float peakDecay = 0.0f;
    std::int32_t window = 158;
    std::int32_t cleanLatency = 107;
    std::array<BlockDelay, kMaxChannels> drivenDelay;
    std::array<BlockDelay, kMaxChannels> cleanDelay;
    std::array<BlockDelay, kMaxChannels> rawDelay;
    OvCleanLimiter limiter;
    // The wet and dry half-band pairs of both channels, kept as their lanes (wet 0, dry 0, wet 1,
    // dry 1) from call to call: the bytes of a lanes::HalfbandLanes, copied in and out whole, as
    // the engine's storage need not have a vector's alignment.
    std::array<unsigned char, sizeof(lanes::HalfbandLanes)> bandBytes{};
    std::array<Boxcar, kMaxChannels> grAverage;
    std::array<float, kMaxChannels> envDb{-120.0f, -120.0f};
    std::array<std::int32_t, kMaxChannels> releaseCount{};
    StereoKWeighting loudnessFilter;
    double meanSquare = 1e-6;
    float autoPush = 0.0f;
    // Meters the caller reads after process() and clears.
    float densityGrMin = 0.0f;
    float cleanGrMin = 0.0f;
    std::array<float, kMaxChannels> blockPeak{};
    std::array<float, kMaxChannels> peakHold{};
    // The peak hold's decay over the frames of the last call, kept for calls of that length.
    int decayFrames = 0;
    float decayOfFrames = 1.0f;
    // Smoothed controls.
    float driveSmooth = 0.0f;
    float densityCeilingSmooth = 0.0f;
    float densityOnSmooth = 0.0f;
    float cleanOnSmooth = 0.0f;
    float mixSmooth = 0.0f;
    float ceilingSmooth = 0.0f;
    float pushSmooth = 0.0f;
    bool primed = false;
    // False where the owner runs the density stage alone: CLEAN and AUTO stay off and only
    // densityGrMin is read. The limiter, the loudness meter and the peak meters then stand
    // still, and the output is the density stage delayed by latency(), as with CLEAN off.
    bool cleanStage = true;
    // The mean square at or above which AUTO, standing at 0, stays at 0 through a block whatever
    // the block's output; set by prepare().
    double heldPushMeanSquare = HUGE_VAL;
    // The envelope's coefficients, worked out again when the release time or the rate changes.
    struct EnvelopeCoefs {
        float release = NAN; // seconds
        float attack = 0.0f;
        float slow = 0.0f;
        float early = 0.0f;
    } envelopeCoefs;
};

} // namespace orv
