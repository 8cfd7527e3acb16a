// The analog tape machine's signal engine. Everything between the input gain and the decimator
// runs at twice the host rate: a transport modelled as a modulated delay line (wow, flutter,
// dropouts), the record path (pre-emphasis, high-frequency saturation, the magnetic core), the
// playback path (de-emphasis, head bump, low cut, high-frequency limits, bias tilt, REPRO shelves,
// presence and record-level peaks), a high-band exciter, a low-band saturation, the dry/wet blend
// against the delay line's centre, loudness-matched auto gain, hiss and crackle; a width stage for
// stereo at high record levels follows at the host rate. At most two channels; the delay lines
// are the only memory, allocated in prepare().
#pragma once

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/Exciter.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/Oversampled2x.h"
#include "framework/dsp/ParamSmoother.h"
#include "plugins/colour/Reelvo/ReelvoMagnetics.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orv {

class ReelvoDSP {
public:
    static constexpr int kMaxChannels = Oversampled2x::kMaxChannels;
    static constexpr int kMinDelayLength = 8192;
    // LFO rates of the transport: two for wow, two for flutter.
    static constexpr std::array<float, 4> kLfoHz = {0.73f, 1.13f, 7.3f, 11.9f};
    // Deepest modulation of any machine and speed (Cassette at 7.5 ips), as a fraction of speed.
    static constexpr float kDeepestWow = 0.0336f;
    static constexpr float kDeepestFlutter = 0.0056000003f;
    // Delay excursion per unit of speed deviation: 2 pi 0.9 Hz and 2 pi 8 Hz.
    static constexpr float kWowRadPerSecond = 5.6548667f;
    static constexpr float kFlutterRadPerSecond = 50.265484f;
    static constexpr float kHfCeiling = 0.4f;
    static constexpr std::uint32_t kSeed = 12345;

    // Presence peak by machine.
    static constexpr std::array<double, 3> kPresenceHz = {1200.0, 1500.0, 1400.0};
    static constexpr std::array<double, 3> kPresenceDb = {1.6, 1.0, 2.0};

    ReelvoDSP();

    // Coefficients and delay lines for `sampleRate`, every design due again, state cleared.
    void prepare(float sampleRate);
    // Clears the signal state (not the random generator); the next block loads its smoothers.
    void reset();
    // Processes min(channels, 2) channels; other channels are neither read nor written.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const ReelvoParams& p);

    // Core constants for a machine and bias, the calibration of the core's small-signal gain and
    // the record and playback sections that depend on speed, machine and bias.
    void design(int speed, int machine, int bias);
    // The head bump for a smoothed amount 0.4 .. 1.4.
    void designBump(int speed, int machine, float amount);

    // The minimal-standard generator: the next value in [0, 1).
    float uniform();
    // The same step on a generator state held elsewhere.
    static float draw(std::uint32_t& state);
    // Most draws one 2x sample of the random stage takes without dropouts or crackle: the drift's
    // and three for each channel's hiss.
    static constexpr int kMaxLeap = 1 + 3 * kMaxChannels;
    // The multiplier that takes the generator `draws` draws (0 .. kMaxLeap) on in one step of
    // productMod.
    static std::uint32_t leapMultiplier(int draws);
    // A sample's values: lane j is the generator's value j draws on (lane 0 the state before).
    static constexpr int kDrawLanes = kMaxLeap + 1;
    using DrawRow = std::array<float, kDrawLanes>;
    // The rows of n samples that take `draws` draws each (1 .. kMaxLeap), from `state`, which
    // ends as n such samples leave it.
    static void drawRows(std::uint32_t& state, int draws, int n, DrawRow* rows);
    // state * multiplier mod (2^31 - 1), both below 2^31. The product is below 2^62 - 2^32, so
    // its bits above the 31st folded onto its low bits (2^31 = 1 modulo 2^31 - 1) leave less than
    // 2^32 - 2, and one subtraction finishes it.
    static constexpr std::uint32_t productMod(std::uint32_t state, std::uint32_t multiplier) {
        const std::uint64_t product = std::uint64_t{multiplier} * state;
        const std::uint64_t r = (product & kModulus) + (product >> 31);
        return static_cast<std::uint32_t>(r >= kModulus ? r - kModulus : r);
    }
    // 2^-31: a generator state times this is a value in [0, 1).
    static constexpr float kUnitScale = 4.656612873077393e-10f;
    static float unit(std::uint32_t state) { return static_cast<float>(state) * kUnitScale; }
    static constexpr std::uint32_t kModulus = 2147483647u;
    static constexpr std::uint32_t kMultiplier = 48271u;

    // Half-band pairs, DC blockers, input guard and chunks, loudness match: the 2x frame.
    Oversampled2x frame;

    // Filter sections, both channels side by side.
    BiquadPair<> preEmphasis, deEmphasis, bumpPeak, bumpDip, lowCut, hfLimit1, hfLimit2, biasTilt,
        reproLfShelf, reproHfShelf, presence, recPeak, exciterHp1, exciterHp2;

    std::array<Hysteresis, kMaxChannels> core{};
    double smallSignalGain = 1.0;

    std::array<OnePoleLP, kMaxChannels> hfSplit{}, hissHp{}, hissLp{}, crackleLp1{}, crackleLp2{};
    std::array<float, kMaxChannels> crackle{};
    std::array<ConditioningStage, kMaxChannels> lowSat{}, dryStage{};
    std::array<Exciter, kMaxChannels> exciter{};

    // Transport.
    std::array<std::vector<float>, kMaxChannels> line;
    int lineMask = kMinDelayLength - 1;
    int writeIndex = 0;
    float centre = 64.0f;
    std::array<float, 4> lfoPhase{};
    std::array<float, 4> lfoStep{};
    float drift = 0.0f;
    std::uint32_t rng = kSeed;
    float dropoutGain = 1.0f;
    float dropoutTarget = 1.0f;
    float dropoutCoef = 0.0f;
    int dropoutCountdown = 0;
    float crackleDecay = 0.0f;

    // Record-level meter.
    float levelMs = 0.0f;
    float levelMsCoef = 0.0f;
    NeedleBallistics needle{};

    // Width stage, host rate.
    Biquad sideHp, midHp, ap650, ap2100, ap5800;
    std::array<double, 2> sideHpState{}, midHpState{}, ap650State{}, ap2100State{}, ap5800State{};
    float midPow = 0.0f;
    float sidePow = 0.0f;
    float powCoef = 0.0f;

    // Design memory.
    int designedSpeed = -1;
    int designedMachine = -1;
    int designedBias = -1;
    RedesignCheck bumpCheck{-1.0f};
    RedesignCheck recPeakCheck{-1.0f};
    RedesignCheck reproLfCheck{1e9f};
    RedesignCheck reproHfCheck{1e9f};

    // Smoothed controls (chunk form).
    float recSm = 0.0f, recDbSm = 0.0f, wowAmtSm = 0.0f, noiseAmtSm = 0.0f, bumpAmtSm = 0.0f,
          mixSm = 0.0f, levelOutSm = 0.0f;

private:
    struct Block; // per-call constants
    void forceDesigns();
    void designReproShelves(float reproLf, float hfDb);
    void designRecPeak(float rec);
    void runSpan(float* const* out, int start, int length, const Block& b);
    void transportAndNoise(int n2, const Block& b);
    template <int Channels> void randomStage(int n2, const Block& b);
    template <int Channels, bool Fixed, bool Still> struct Walk;
    template <int Channels, bool Fixed> void randomWalk(int n2, const Block& b);
    // `still`: no wow or flutter, every delay of the run the centre.
    void delayLine(int n2, int nch, bool still);
    void saturateHighs(int n2, const Block& b);
    void blend(int n2, const Block& b);
    void blendAndWalk(int n2, const Block& b);
    // The blend; `walk` is nullptr, or a Walk whose steps give the dropout gains.
    template <int Channels, class Walker> void blendBeside(int n2, const Block& b, Walker&& walk);
    float needleTarget(int k) const;
    void widen(float* left, float* right, int n, float width);

    // One span's stages at twice the rate (a chunk, or up to four while the controls rest).
    static constexpr int kSpan2x = Oversampled2x::kSpan2x;
    struct Run {
        std::array<std::array<float, kSpan2x>, kMaxChannels> in{};    // the input, then the output
        std::array<float, kSpan2x> delay{};                           // transport delay, samples
        std::array<float, kSpan2x> dropout{};                         // dropout gain
        std::array<std::array<float, kSpan2x>, kMaxChannels> noise{}; // hiss and crackle
        std::array<DrawRow, kSpan2x> draws{};      // the generator's values without dropouts
        std::array<Double2, kSpan2x> wet{}, dry{}; // playback and dry taps of the line
        std::array<Double2, kSpan2x> v{};          // record field, core, playback, blend
        std::array<Double2, kSpan2x> hp{};         // the exciter's high band
        // The channels' values in float. In the record saturation, y is the line's playback tap
        // pre-emphasised and h its low split (the curve's output goes to v); from the core's loop
        // on, y is the playback path's output, h its exciter high band (then the additions), env
        // the exciter's follower and rms its mean square (then the root).
        using PerChannel = std::array<std::array<float, kSpan2x>, kMaxChannels>;
        PerChannel y{}, h{}, env{}, rms{};
        std::array<float, Oversampled2x::kSpanFrames> level{}; // record-level average per frame
    };
    Run run;
};

} // namespace orv
