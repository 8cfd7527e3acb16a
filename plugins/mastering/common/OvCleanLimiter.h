// Look-ahead true-peak limiter of the mastering engines, one frame of up to two channels per call.
// A window-minimum gain computer pulls the level down 1 dB above the ceiling before inter-sample
// peaks arrive; the overs it leaves are soft-clipped at four times the rate and only the
// band-limited difference of that clip is added back; a final clamp guarantees the ceiling.
// Nothing allocates or locks after prepare().
#pragma once

#include "framework/dsp/FirOversampler.h"
#include "plugins/mastering/common/SlidingMinimum.h"

#include <array>
#include <cstdint>

namespace orv {

class OvCleanLimiter {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kMinLookAhead = 4;
    static constexpr int kMaxLookAhead = 512;
    static constexpr int kRing = 1024; // longer than the largest delay, 515
    static constexpr int kOversampling = 4;
    static constexpr int kInterpTaps = 8;
    static constexpr int kPhases = 4;
    static constexpr int kBlock = 64; // most frames of one tickBlock()
    using Oversampler = FirOversamplerT<32, 920, 900>;
    // Interpolator plus decimator, base-rate samples.
    static constexpr int kClipDelay = Oversampler::kTapsPerPhase;

    // Sizes and designs everything for `rate` and a look-ahead window, then resets.
    void prepare(float rate, float lookAheadSeconds);
    // Clears the signal state; coefficients stay.
    void reset();
    // Limits one frame in place to ceilingDb (dBFS). gainIn is applied to the audio after the
    // same delay as the audio itself. Channels beyond the second are left alone.
    void tick(float* frame, int channels, float ceilingDb, float gainIn);
    // len (at most kBlock) frames of tick() at once, channel c's samples at frames[c][0 .. len),
    // gainIn[i] for frame i; gainOut[i] receives gainLin after frame i. The same results, with
    // the clip stage's oversampling run over the block.
    void tickBlock(float* const* frames, int channels, int len, float ceilingDb,
                   const float* gainIn, float* gainOut);

    // Samples from an input to its output: the gain path's delay plus the clip path's.
    int latency() const { return delay + kClipDelay; }
    // 10^(db / 20), rounded once from double: the bound that no output sample exceeds.
    static float ceilingGain(float db);

    // Defaults describe 48 kHz until prepare() runs.
    float sampleRate = 48000.0f;
    int lookAhead = 72;
    int smoothLen1 = 36;
    int smoothLen2 = 37;
    int delay = 75;
    std::array<std::array<float, kInterpTaps>, kPhases> interp{};
    std::array<std::array<float, kInterpTaps>, kMaxChannels> history{}; // oldest first
    std::array<std::array<float, kRing>, kMaxChannels> delayLine{};
    int writePos = 0;
    SlidingMinimum<kMaxLookAhead> minQueue;
    // The boxcars' last smoothLen1 and smoothLen2 values, oldest first, and room for a block's
    // after them.
    std::array<float, kMaxLookAhead / 2 + kBlock> smooth1{};
    std::array<float, kMaxLookAhead / 2 + 1 + kBlock> smooth2{};
    double sum1 = 0.0;
    double sum2 = 0.0;
    float floorFast = 0.0f;
    std::array<float, 2> floorFastCoef{}; // falling, rising
    float peakHold = 0.0f;
    float peakDecay = 0.0f;
    float gainDb = 0.0f;
    float floorSlow = 0.0f;
    float gainLin = 1.0f;
    float releaseCoef = 0.0f;
    std::array<float, 2> floorSlowCoef{}; // falling, rising
    int holdCount = 0;
    int holdSamples = 1;
    std::array<Oversampler, kMaxChannels> os{};
    std::array<std::array<float, kClipDelay>, kMaxChannels> clipDelay{};
    int clipPos = 0;
    std::array<float, kRing> gainRing{};
    // The ceiling of the last tick, in dB and as a linear bound.
    float lastCeilingDb = 0.0f;
    float ceilingLin = 1.0f;

private:
    // The gain path of len (1 .. kBlock) frames, stage by stage: true peaks, targets and floors,
    // the gain computer and its smoothing frame by frame, the gains; gainOut[i] is gainLin after
    // frame i, and y[c][i] channel c's delayed sample times its gain.
    void gainPath(const float* const* frames, int n, int len, float ceilingDb, const float* gainIn,
                  float* const* y, float* gainOut);
    // The soft clip's overs of `runs` (at most kOversampling) runs of count (at most
    // Oversampler::kBlock) oversampled samples, stride apart, in place: clipped minus unclipped.
    void clipDifference(float* u, int count, int runs, int stride) const;
};

} // namespace orv
