// The tube air enhancer's signal engine. After the input gain everything runs at twice the host
// rate: three air bands in series (low, mid, high), each a fourth-order Linkwitz-Riley split at
// its band frequency summed again (an allpass) plus an exciter driven by the high half of a clean
// reference. The reference runs through the same crossovers without excitation, so at the end of
// the chain it is the dry signal with the wet signal's phase, and MIX blends the two without
// comb filtering. Loudness-matched auto gain, the decimator with its DC blocker and a needle that
// reads the power of the added harmonics against the dry signal complete it. At most two
// channels; no heap memory.
#pragma once

#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/Exciter.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/Oversampled2x.h"
#include "plugins/colour/Glimra/GlimraParams.h"

#include <array>
#include <limits>

namespace orv {

class GlimraDSP {
public:
    static constexpr int kMaxChannels = Oversampled2x::kMaxChannels;
    static constexpr int kBands = glimra::kBands;
    // A smoothed drive (0..1) at or below this adds nothing; the followers keep running.
    static constexpr float kDriveOff = 0.0001f;
    // Cookbook Q of each of the two Butterworth sections of a crossover half: alpha = sin w0
    // / 1.4142.
    static constexpr double kSectionQ = 0.7071;
    // The saturation reading is 10 log10(diff / dry) + 11 dB, held to [-30, 6] dB, with these
    // floors under the two averages; the dry average starts at kDryStart.
    static constexpr float kDiffFloor = 1e-14f;
    static constexpr float kDryFloor = 1e-12f;
    static constexpr float kDryStart = 1e-9f;
    // Where each exciter's mean square starts.
    static constexpr float kMeanSquareStart = 1e-6f;

    // 2x samples per chunk of the frame.
    static constexpr int kChunk2x = 2 * Oversampled2x::kChunkFrames;
    // A chunk's 2x samples of both channels, interleaved (sample i of channel c at 2 i + c).
    using Pairs = std::array<float, kMaxChannels * kChunk2x>;

    // One air band's crossover on one path (signal or reference): the low half's two sections in
    // lanes 0 and 1 of one vector, the high half's in lanes 2 and 3, one lane per channel. Its
    // input is both halves' x given twice over as {x0, x1, x0, x1} (one sample per channel).
    // Each section's states take their sums before the feedback products: in a build that fuses
    // products and sums, each step of the recursion is one fused operation.
    using Split = BiquadQuad<2, sectionStepSumFirst<Double4>>;

    // One air band, both channels side by side: the crossover halves on the signal and on the
    // reference, and one exciter per channel. A chunk runs through the bands in three steps: the
    // reference (which yields the high half that drives each exciter), the exciters over the
    // whole run, and the signal with the exciters' additions.
    struct Unit {
        BiquadPair<> sigLp1, sigLp2, sigHp1, sigHp2;
        BiquadPair<> refLp1, refLp2, refHp1, refHp2;
        std::array<Exciter, kMaxChannels> exciter{};
        int band = 0;
        float maxDb = 13.0f;  // gain of a quiet high half at full drive
        float refDb = -10.0f; // reference level factor
        float level = 0.0f;   // 10^(refDb / 20)

        // The band's constants and both crossover halves at freq (held below Nyquist of rate).
        void design(double freq, double rate, int band);
        // Clears the section states and the followers; the design stays.
        void reset();
        // The exciter's excess gain 10^(maxDb drive^0.6 / 20) - 1 for a drive 0..1.
        float excess(float drive) const;

        // The signal's and the reference's splits loaded for a run, and their states put back.
        [[gnu::always_inline]] Split signalSplit() const {
            return splitOf(sigLp1, sigLp2, sigHp1, sigHp2);
        }
        [[gnu::always_inline]] Split referenceSplit() const {
            return splitOf(refLp1, refLp2, refHp1, refHp2);
        }
        [[gnu::always_inline]] void keepSignal(const Split& split) {
            keep(split, sigLp1, sigLp2, sigHp1, sigHp2);
        }
        [[gnu::always_inline]] void keepReference(const Split& split) {
            keep(split, refLp1, refLp2, refHp1, refHp2);
        }
        // The signal's crossover set to the reference's: for a band whose two paths take the
        // same input, so that they stay alike without the signal's being run.
        void signalFollowsReference() {
            sigLp1 = refLp1;
            sigLp2 = refLp2;
            sigHp1 = refHp1;
            sigHp2 = refHp2;
        }

        // The additions for a run of n values of the reference's high half `hp`, with the
        // followers at `env` and the reference's mean square `ms` (its root taken in place) at
        // each value; excess gain k.
        void add(const float* hp, const float* env, float* ms, float* out, int n, float k) const;

    private:
        [[gnu::always_inline]] static Split splitOf(const BiquadPair<>& lp1,
                                                    const BiquadPair<>& lp2,
                                                    const BiquadPair<>& hp1,
                                                    const BiquadPair<>& hp2) {
            Split split;
            split.load(0, lp1, hp1);
            split.load(1, lp2, hp2);
            return split;
        }
        [[gnu::always_inline]] static void keep(const Split& split, BiquadPair<>& lp1,
                                                BiquadPair<>& lp2, BiquadPair<>& hp1,
                                                BiquadPair<>& hp2) {
            split.store(0, lp1, hp1);
            split.store(1, lp2, hp2);
        }
    };

    GlimraDSP();

    // Rates and coefficients for `sampleRate`, every band due for design, state cleared.
    void prepare(float sampleRate);
    // Clears the signal state; the band designs stay. The next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels; other channels are neither read nor written.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const GlimraParams& p);

    // The SATURATION reading in dB (the needle's position).
    float saturationDb() const;
    // The make-up gain of the auto gain in dB.
    float makeupDb() const { return frame.autoGain.makeupDb; }

    // Half-band pairs, DC blockers, input guard and chunks, loudness match: the 2x frame.
    Oversampled2x frame;
    std::array<Unit, kBands> units{};
    // FREQ position of each band's last design; -1: due.
    std::array<int, kBands> designedFreq{-1, -1, -1};

    float satCoef = 0.0f;
    float satDiff = kDiffFloor; // slow average of the added harmonics' power
    float satDry = kDryStart;   // slow average of the dry reference's power
    NeedleBallistics needle{};

    // Smoothed controls (chunk form): drives 0..1, levels in dB, mix 0..1.
    std::array<float, kBands> driveSm{};
    float levelInSm = 0.0f, levelOutSm = 0.0f, mixSm = 0.0f;

private:
    // A function of one smoothed control, worked out again only when the control has moved: at
    // rest a chunk takes the last result.
    struct Held {
        float from = std::numeric_limits<float>::quiet_NaN(); // the control it is for
        float value = 0.0f;
        template <class F> float at(float control, F&& f) {
            if (!(control == from)) {
                value = f(control);
                from = control;
            }
            return value;
        }
    };
    Held inGain;                       // 10^(levelInSm / 20)
    std::array<Held, kBands> excess{}; // each band's excess gain for its driveSm

    struct Chunk; // constants of one chunk
    void runChunk(float* const* out, int nch, int start, int length, const Chunk& c);
    // The chunk's reference through the three bands (into refEnd), keeping each band's input and
    // high half; then the followers of every band and their additions; then the signal through
    // the three bands with the additions (into sigEnd). n 2x samples.
    void referencePasses(int n);
    void excitePasses(int nch, int n, const Chunk& c);
    void signalPasses(int nch, int n, const Chunk& c);

    // One chunk at twice the rate: the input, each band's reference input, high half, follower
    // values and addition, the reference and the signal at the end.
    Pairs in2x{};
    Pairs refEnd{}, sigEnd{};
    std::array<Pairs, kBands> bandIn{}, bandHp{}, bandEnv{}, bandMs{}, bandAdd{};
};

} // namespace orv
