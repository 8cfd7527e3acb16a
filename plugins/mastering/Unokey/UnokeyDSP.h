// The one-knob mastering chain: tone EQ at twice the rate, the density stage, stereo width, volume
// (or automatic volume toward -14 LUFS), a transient shaper whose gain rides with the limiter's
// delayed audio, the true-peak limiter at -0.1 dBFS and output gain; then loudness and a VU needle.
// Controls move and filters are redesigned once per chunk of 32 frames. At most two channels;
// nothing allocates after prepare().
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/Shelf1.h"
#include "plugins/mastering/Unokey/UnokeyParams.h"
#include "plugins/mastering/common/BlockDelay.h"
#include "plugins/mastering/common/CeilraDSP.h"
#include "plugins/mastering/common/OvCleanLimiter.h"
#include "plugins/mastering/common/StereoKWeighting.h"

#include <array>
#include <cmath>

namespace orv {

class UnokeyDSP {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kChunk = 32;
    // Chunks after one whose controls stand still run with it, up to this many frames at once.
    static constexpr int kSpan = 4 * kChunk;
    static constexpr float kCeilingDb = -0.1f;
    static constexpr float kLookAheadSeconds = 0.0015f;
    using Oversampler = FirOversamplerT<96, 945, 900>;
    static constexpr int kEqDelay =
        Oversampler::kTapsPerPhase; // the 2x EQ's delay, base-rate frames

    // Order of `smoothed` and of the block's targets.
    enum Smoothed {
        kSmoothAir,
        kSmoothFocus,
        kSmoothBass,
        kSmoothPush,
        kSmoothVolume,
        kSmoothWidth,
        kSmoothTransient,
        kSmoothOutput,
        kSmoothed
    };

    void prepare(float rate);
    void reset();
    // in and out may be the same buffers.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const UnokeyParams& params);
    // Redesigns the tone EQ when its gains or centre moved enough since the last design.
    void designEq();

    float sampleRate = 48000.0f;
    float oversampledRate = 96000.0f;
    float controlCoeff = 0.0f;
    std::array<Oversampler, kMaxChannels> oversampler{};
    // Bell coefficients, shared by both channels; each channel keeps its own two states per bell.
    Biquad bell1;
    Biquad bell2;
    std::array<std::array<double, 4>, kMaxChannels> bellState{};
    std::array<Shelf1, kMaxChannels> lowShelf{};
    std::array<Shelf1, kMaxChannels> highShelf{};
    // The loudness meter's weighting, the channels in its two lanes.
    StereoKWeighting kWeight;
    CeilraDSP density;
    OvCleanLimiter limiter;
    Biquad sideLowpass;
    std::array<double, 2> sideState{};
    NeedleBallistics needle{};
    std::array<std::array<float, kSpan>, kMaxChannels> eqOut{};
    std::array<std::array<float, kSpan>, kMaxChannels> densityOut{};
    // The guarded input, delayed as the 2x equalizer delays it.
    std::array<BlockDelay, kMaxChannels> dryDelay;
    float eqMix = 0.0f;
    // The chain's delay at the rate described until prepare() runs.
    int latencySamples = 468;
    double loudnessMs = 0.000001;
    float loudnessCoeff = 0.0f;
    float autoVolume = 0.0f;
    float peakRelease = 0.0f;
    float fastAttackCoeff = 0.0f;
    float trAttackCoeff = 0.0f;
    float trReleaseCoeff = 0.0f;
    float peakEnv = 0.0f;
    float fastEnv = 0.000001f;
    float slowEnv = 0.000001f;
    float pushGrMin = 0.0f;
    float limitGrMin = 0.0f;
    std::array<float, kSmoothed> smoothed{};
    // 10^(dB / 20) of a smoothed control, worked out again only when the control moved.
    struct GainOfDb {
        float db = NAN;
        float gain = 1.0f;
        float operator()(float v) {
            if (!(v == db)) {
                db = v;
                gain = std::pow(10.0f, v / 20.0f);
            }
            return gain;
        }
    };
    GainOfDb widthGainOf, volumeGainOf, outputGainOf;
    std::array<float, 4> designKey{-1e9f, -1e9f, -1e9f, -1e9f};
    float focusFreq = 1000.0f;
    bool primed = false;

private:
    // One chunk's step of the equalizer's mix, which settles to exactly 0 when it is turned off.
    void stepMix(float& mix, float mixTarget) const {
        ParamSmoother::advanceChunk(mix, mixTarget, controlCoeff);
        if (mixTarget == 0.0f && mix < 0.0001f) mix = 0.0f;
    }
    // Whether a chunk's step of the controls would leave every one of them as it is.
    bool controlsRest(const std::array<float, kSmoothed>& target, float focusTarget,
                      float mixTarget) const;
    // One run of chunks: where it starts, how long it is, and the controls its stages take.
    struct Run {
        int start = 0;
        int len = 0;
        float threshold = 0.0f; // the density's threshold (minus its drive)
        float mix = 0.0f;       // the equalizer's
        float width = 0.0f, volume = 0.0f, transient = 0.0f, output = 0.0f;
    };
    // Steps the controls a chunk (redesigning the equalizer where they moved) and gives the run
    // from start: that chunk and the ones after it that would move no control.
    Run planRun(const std::array<float, kSmoothed>& target, float focusTarget, float mixTarget,
                int start, int frames);
    // The equalizer's stages: the guarded input into the dry delay and oversampled; the shelves
    // and bells (with the first tail pass of the run before, if given, beside the low shelf);
    // decimation and the blend.
    void eqIn(const float* const* in, int n, const Run& run);
    void eqSections(int n, const Run& run, const Run* before);
    void eqDecimate(int n, const Run& run);
    void runDensity(int n, const Run& run, CeilraParams& dp);
    // The tail's first pass (width, volume, the transient detector), with the next run's low
    // shelf over its first shelfSamples 2x samples beside it (0: none); then the rest.
    void tailFront(int n, const Run& run, int shelfSamples);
    void tailRest(float* const* out, int n, const Run& run);
    // One of the equalizer's shelves or bells (its states at `at` of each channel's four) over
    // the 2x samples from .. count - 1 (a shelf) or 0 .. count - 1 (a bell) of the first n
    // channels, in place.
    static void shelfPass(std::array<Shelf1, kMaxChannels>& shelves, float (*up)[2 * kSpan], int n,
                          int from, int count);
    void bellPass(const Biquad& bell, int at, float (*up)[2 * kSpan], int n, int count);
    // A run's 2x samples, from oversampling to decimation; its delayed dry input.
    float up[kMaxChannels][2 * kSpan]{};
    const float* dryAt[kMaxChannels] = {};
    // The tail's frames after width and volume; each frame's fast and slow envelopes.
    std::array<std::array<float, kSpan>, kMaxChannels> tailIn{};
    float envAt[2 * kSpan]{};
    bool autoLive = false; // automatic volume of this block
};

} // namespace orv
