// The soft clipper's engine: drive into a knee clipper at 2x, 4x or 8x the rate, band-limited back
// to the host rate, output gain and an optional guard at full scale, with clip and level meters.
// All three oversampling factors are designed in prepare(), so a factor change only selects a set
// and clears it. Nothing allocates after prepare().
#pragma once

#include "framework/dsp/FirOversampler.h"
#include "plugins/mastering/Shavlo/ShavloParams.h"

#include <array>

namespace orv {

class ShavloDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kFactors = 3;
    static constexpr int kChunk = 32;
    using Oversampler = FirOversamplerT<32, 1005, 700>;
    static constexpr int kLatency = Oversampler::kTapsPerPhase; // samples at every factor

    void prepare(float rate);
    void reset();
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const ShavloParams& params);

    // Knee clip with threshold 1 - w and width w, capped at full scale; below w 0.0001 a hard clip.
    static float clip(float s, float t, float w);

    float sampleRate = 48000.0f;
    float chunkCoef = 0.0f;
    float clipRelease = 0.0f;
    float peakDecay = 0.0f;
    // One designed oversampler per factor and channel; `factor` selects the set in use.
    std::array<std::array<Oversampler, kMaxChannels>, kFactors> oversamplers{};
    int factor = -1;
    float driveSmooth = 0.0f;
    float outputSmooth = 0.0f;
    float softenSmooth = 0.0f;
    bool started = false;
    std::array<float, kMaxChannels> outPeak{};
    std::array<float, kMaxChannels> holdPeak{};
    float clipDb = 0.0f;

private:
    void clearOversamplers();
};

} // namespace orv
