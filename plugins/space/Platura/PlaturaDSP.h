// The plate reverb's signal engine: a smoothed fractional pre-delay, a fourth-order low cut, four
// input diffusers, a figure-of-eight tank of two halves (modulated allpass, delay, damping,
// decay-diffusion allpass, delay, a soft saturator at each half's input), fourteen output taps, a
// high cut per output, mid/side width, the dry/wet blend, loudness-matched auto gain and two level
// read-outs. Every length is given at 29761 Hz and scaled to the running rate. At most two
// channels go through the reverb; nothing allocates after prepare().
#pragma once

#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/Svf.h"
#include "plugins/space/Platura/PlaturaParams.h"

#include <array>
#include <vector>

namespace orv {

class PlaturaDSP {
public:
    // One delay line: a power-of-two ring addressed with a mask.
    struct Ring {
        std::vector<float> buffer;
        int mask = 0;
        int writeIndex = 0;
        int length = 1; // delay in samples

        // Sizes the ring to the smallest power of two of at least minSize, zero-filled.
        void allocate(int minSize, int delay);
        void clear();
        // The value written `ago` frames before the frame about to be written.
        float before(int ago) const { return buffer[(writeIndex - ago) & mask]; }
        // The value written `ago` frames before the frame just written (0 = that frame's value).
        float since(int ago) const { return buffer[(writeIndex - 1 - ago) & mask]; }
        void write(float x) {
            buffer[writeIndex] = x;
            writeIndex = (writeIndex + 1) & mask;
        }
        // A span's reads: [j] = before(ago) as it reads j frames from now, for j < len (the
        // span's writes aside), in place in the ring or, where the values wrap around its end or
        // lie where the span writes, copied to `scratch`.
        const float* readSpan(int ago, int len, float* scratch) const;
        // Where a span's len writes go: in place in the ring or, where they would wrap, into
        // `scratch`; commitSpan(that place, len) completes them and moves the write position.
        float* spanToWrite(int len, float* scratch);
        void commitSpan(const float* written, int len);
    };

    static constexpr double kReferenceRate = 29761.0;
    static constexpr int kChunk = ParamSmoother::kChunkFrames;

    // Lines in the table's order and their lengths at the reference rate.
    enum Line {
        kDiffuser1,
        kDiffuser2,
        kDiffuser3,
        kDiffuser4,
        kModAllpassA,
        kDelayA1,
        kAllpassA,
        kDelayA2,
        kModAllpassB,
        kDelayB1,
        kAllpassB,
        kDelayB2,
        kLines
    };
    static constexpr std::array<int, kLines> kReferenceLengths = {
        142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
    static constexpr std::array<float, 4> kDiffuserGains = {0.75f, 0.75f, 0.625f, 0.625f};
    static constexpr float kModAllpassGain = 0.7f;

    // One output tap: the line it reads, its offset at the reference rate and its sign.
    struct Tap {
        Line line;
        int offset;
        float sign;
    };
    static constexpr int kTaps = 7; // per output
    static constexpr std::array<Tap, kTaps> kLeftTaps = {{{kDelayB1, 266, 1.0f},
                                                          {kDelayB1, 2974, 1.0f},
                                                          {kAllpassB, 1913, -1.0f},
                                                          {kDelayB2, 1996, 1.0f},
                                                          {kDelayA1, 1990, -1.0f},
                                                          {kAllpassA, 187, -1.0f},
                                                          {kDelayA2, 1066, -1.0f}}};
    static constexpr std::array<Tap, kTaps> kRightTaps = {{{kDelayA1, 353, 1.0f},
                                                           {kDelayA1, 3627, 1.0f},
                                                           {kAllpassA, 1228, -1.0f},
                                                           {kDelayA2, 2673, 1.0f},
                                                           {kDelayB1, 2111, -1.0f},
                                                           {kAllpassB, 335, -1.0f},
                                                           {kDelayB2, 121, -1.0f}}};

    // A reference-rate length at the running rate: max(1, round(length x scale)).
    static int scaled(int referenceLength, double scale);

    // Sizes and clears every line for `rate`; the only call that allocates.
    void prepare(float rate);
    // Clears all audio state, the meters and the auto gain; the next block starts at its targets.
    void reset();
    // Channel 0 (and 1) go through the reverb; channels beyond the second are copied. In place
    // or out of place.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const PlaturaParams& p);

    float sampleRate = 48000.0f;
    float scale = 48000.0f / 29761.0f;
    Ring preDelay;
    std::array<Ring, kLines> lines{};
    std::array<int, kTaps> leftOffsets{};
    std::array<int, kTaps> rightOffsets{};
    // The most frames whose ring reads (lines, allpasses, taps) all precede their own writes: such
    // a run goes through the reverb stage by stage, each line a whole span at a time.
    int spanLimit = 1;

    float interpA = 0.0f;
    float interpB = 0.0f;
    OnePoleLP dampA;
    OnePoleLP dampB;
    Svf lowCut1;
    Svf lowCut2;
    Svf highCutL;
    Svf highCutR;
    float feedbackB = 0.0f;
    float phase = 0.0f;
    float phaseInc = 0.0f;

    // Smoothed controls.
    float preDelaySamples = 0.0f;
    float freezeAmount = 0.0f;
    float loopGain = 0.0f;
    float dampHz = 20000.0f;
    float lowCutHz = 120.0f;
    float highCutHz = 9000.0f;
    float widthFactor = 1.0f;
    float mixFactor = 0.3f;
    float outputDb = 0.0f;
    float excursion = 0.0f;
    bool started = false;

    float chunkCoef = 0.0f;
    float tailCoef = 0.0f;
    float inputCoef = 0.0f;
    float tailPower = 0.0f;
    float inputPower = 0.0f;
    LoudnessAutoGain loudness{};

private:
    struct Targets {
        float preDelay, freeze, loopGain, dampHz, lowCutHz, highCutHz, width, mix, outputDb,
            excursion;
    };
    // What stays fixed over a chunk of control frames.
    struct ChunkGains {
        float wet, dry, wet2, freeze, loopGain, diffusion2, inputGain, width, excursionHalf,
            outputDb, preDelayTarget;
        bool autoOn, stereo;
    };
    Targets targets(const PlaturaParams& p) const;
    void advanceControls(const Targets& t);
    // Frames [0, len) of xl and xr (guarded input), len <= spanLimit, through the whole reverb:
    // yl and yr get the mix before the output gain, gainDb the frames' output gain in dB.
    void processSpan(const float* xl, const float* xr, int len, const ChunkGains& g, float* yl,
                     float* yr, float* gainDb);

    RedesignCheck dampDesign;
    RedesignCheck lowCutDesign;
    RedesignCheck highCutDesign;
};

} // namespace orv
