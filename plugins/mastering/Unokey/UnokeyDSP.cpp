#include "plugins/mastering/Unokey/UnokeyDSP.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/mastering/common/BlockExtremes.h"
#include "plugins/mastering/common/LoudnessTarget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <type_traits>

namespace orv {

namespace {

// A lambda's fixed choices (channel count, width in use, a shelf beside) as types.
using Yes = std::true_type;
using No = std::false_type;

constexpr double kPi = std::numbers::pi;
constexpr double kSideHz = 150.0;
constexpr double kBassHz = 41.4;
constexpr double kBassFloor = 0.015;
constexpr double kAirHz = 11624.0;

// A peaking bell of gainDb at f with quality q.
Analog2 bellPrototype(double gainDb, double f, double q) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2 * kPi * f;
    return {1.0, a * w / q, w * w, 1.0, w / (a * q), w * w};
}

// The bell, its states at `at` in each of the first n channels' four, passes every sample
// unchanged: the identity section from cleared states.
bool passesUnchanged(const Biquad& bell,
                     const std::array<std::array<double, 4>, UnokeyDSP::kMaxChannels>& states,
                     int at, int n) {
    if (!lanes::isIdentity(bell)) return false;
    for (int c = 0; c < n; ++c)
        if (states[c][at] != 0.0 || states[c][at + 1] != 0.0) return false;
    return true;
}

// x, or lo where x is below it, on a value or on every lane of a vector: std::max's bits, so a NaN
// stays (gaincomputer::atLeast gives its floor for one).
template <class T> [[gnu::always_inline]] inline T notBelow(T x, float lo) {
    return x < lo ? lo : x;
}

// The transient shaper's gain law in stages, on one frame (T float) or on eight (T Float8), each
// lane with the float form's operations. The ratio of a frame's fast envelope to its slow one:
template <class T> [[gnu::always_inline]] inline T shaperRatio(T fast, T slow) {
    return notBelow(fast, 0.000001f) / notBelow(slow, 0.000001f);
}
// the gain in dB for the ratio and the shaper's factor k, held to +-12:
template <class T> [[gnu::always_inline]] inline T shaperDb(T ratio, float k) {
    const T db = 20.0f * fastmath::log10(notBelow(ratio, 1e-9f)) * k;
    return db < -12.0f ? -12.0f : (12.0f < db ? 12.0f : db);
}

// The shaper's gain of a frame from its fast and slow envelopes.
[[gnu::always_inline]] inline float shaperGain(float fast, float slow, float k) {
    return dbToGainApprox(shaperDb(shaperRatio(fast, slow), k));
}

// shaperGain of eight frames in four stages, each on what the one before left: a loop that takes
// several frames' eights stage by stage gives the processor independent work side by side instead
// of one eight's long chain after another.
struct ShaperEight {
    Float8 v, power;
    // The envelopes' ratio, from the frames' fast and slow envelopes at env[0 .. 16), interleaved.
    [[gnu::always_inline]] void ratios(const float* env) {
        const Float8 a = loadFloats<Float8>(env), b = loadFloats<Float8>(env + 8);
        v = shaperRatio(__builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14),
                        __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    }
    // The gain in dB.
    [[gnu::always_inline]] void level(float k) { v = shaperDb(v, k); }
    // e's argument and its power of two.
    [[gnu::always_inline]] void exponent() {
        v = fastmath::dbToExpArgument(v);
        power = fastmath::expPower(v);
    }
    // The gains, to to[0 .. 8).
    [[gnu::always_inline]] void gains(float* to) const {
        storeFloats(to, fastmath::expSeries(v, power).value());
    }
};

} // namespace

void UnokeyDSP::prepare(float rate) {
    sampleRate = rate;
    oversampledRate = 2.0f * rate;
    for (int c = 0; c < kMaxChannels; ++c) {
        oversampler[c].design(2);
    }
    kWeight.design(rate);
    controlCoeff = ParamSmoother::chunkCoef(rate);
    loudnessCoeff = onePoleCoef(1.0, rate);
    peakRelease = std::exp(-1.0f / (0.06f * rate));
    fastAttackCoeff = onePoleCoef(0.0001, rate);
    trAttackCoeff = onePoleCoef(0.008, rate);
    trReleaseCoeff = onePoleCoef(0.02, rate);
    for (BlockDelay& d : dryDelay)
        d.resize(kEqDelay, kSpan);
    density.prepare(rate);
    density.cleanStage = false; // CLEAN and AUTO are off below; only the reduction is read
    limiter.prepare(rate, kLookAheadSeconds);

    const double w0 = 2 * kPi * kSideHz / rate;
    const double alpha = std::sin(w0) / 1.4142;
    const double cw = std::cos(w0);
    sideLowpass.b0 = sideLowpass.b2 = (1 - cw) / 2 / (1 + alpha);
    sideLowpass.b1 = (1 - cw) / (1 + alpha);
    sideLowpass.a1 = -2 * cw / (1 + alpha);
    sideLowpass.a2 = (1 - alpha) / (1 + alpha);

    latencySamples = kEqDelay + density.latency() + limiter.latency();
    needle.set(rate, 36.0f, 12.0f);
    reset();
}

void UnokeyDSP::reset() {
    for (int c = 0; c < kMaxChannels; ++c) {
        oversampler[c].reset();
        lowShelf[c].reset();
        highShelf[c].reset();
        dryDelay[c].clear();
    }
    for (auto& s : bellState)
        s.fill(0.0);
    kWeight.reset();
    density.reset();
    limiter.reset();
    sideState.fill(0.0);
    needle.reset();
    peakEnv = 0.0f;
    fastEnv = slowEnv = 0.000001f;
    eqMix = 0.0f;
    loudnessMs = 0.000001;
    primed = false;
    designKey.fill(-1e9f);
}

void UnokeyDSP::designEq() {
    const std::array<float, 4> key = {smoothed[kSmoothAir], smoothed[kSmoothFocus],
                                      smoothed[kSmoothBass], 0.001f * focusFreq};
    bool moved = false;
    for (int i = 0; i < 4; ++i)
        moved = moved || std::fabs(key[i] - designKey[i]) > 0.002f;
    if (!moved) return;
    designKey = key;

    const double f = focusFreq;
    const double fo = oversampledRate;
    const double focus = smoothed[kSmoothFocus];
    bell1 = Biquad{};
    bell2 = Biquad{};
    if (std::fabs(focus) >= 0.001) {
        const double u = std::fabs(focus) / 12.0;
        bell1.designMatched(bellPrototype(focus, f, 1.2 * (1.0 - 0.6 * u)), fo, f);
        const double g2 = 0.6 * focus * std::pow(u, 0.7);
        if (std::fabs(g2) >= 0.001) {
            const double f2 = std::min(0.4 * fo, 2.5 * f);
            bell2.designMatched(bellPrototype(g2, f2, 0.8), fo, f2);
        }
    }
    lowShelf[0].design(true, kBassHz, smoothed[kSmoothBass], kBassFloor, fo);
    highShelf[0].design(false, kAirHz, smoothed[kSmoothAir], 0.0, fo);
    // The second channel takes the coefficients and keeps its state.
    for (auto* shelves : {&lowShelf, &highShelf}) {
        Shelf1& to = (*shelves)[1];
        to.b0 = (*shelves)[0].b0;
        to.b1 = (*shelves)[0].b1;
        to.a1 = (*shelves)[0].a1;
    }
}

void UnokeyDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const UnokeyParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    const bool autoOn = p.autoOn >= 0.5f;
    autoLive = autoOn;
    if (!autoOn) autoVolume = clampToRange(unokey::kParams[unokey::kVolume], p.volume);
    using namespace unokey;
    const auto held = [](float v, Param id) { return clampToRange(kParams[id], v); };
    const std::array<float, kSmoothed> target = {held(p.air, kAir),
                                                 held(p.focus, kFocus),
                                                 held(p.bassPunch, kBassPunch),
                                                 held(p.push, kPush),
                                                 autoOn ? autoVolume : held(p.volume, kVolume),
                                                 held(p.width, kWidth),
                                                 held(p.transient, kTransient),
                                                 held(p.output, kOutput)};
    const float focusTarget = held(p.focusFreq, kFocusFreq);
    const bool flat = std::fabs(target[kSmoothAir]) + std::fabs(target[kSmoothFocus]) +
                          std::fabs(target[kSmoothBass]) <=
                      0.0001f;
    const float mixTarget = flat ? 0.0f : 1.0f;
    if (!primed) {
        smoothed = target;
        focusFreq = focusTarget;
        eqMix = mixTarget;
        primed = true;
    }
    const bool densityOn = target[kSmoothPush] > 0.05f;

    CeilraParams dp;
    dp.densityCeiling = 0.0f;
    dp.densityRelease = 2.0f;
    dp.link = 0;
    dp.mode = 0;
    dp.densityOn = densityOn ? 1.0f : 0.0f;
    dp.mix = 100.0f;
    dp.push = 0.0f;
    dp.ceiling = -1.0f;
    dp.cleanOn = 0.0f;
    dp.autoOn = 0.0f;

    // The transient detector's time constants stand for the whole block.
    const float attackMs = clampToRange(unokey::kParams[unokey::kTrAttack], p.trAttack);
    const float releaseMs = clampToRange(unokey::kParams[unokey::kTrRelease], p.trRelease);
    trAttackCoeff = onePoleCoef(std::max(attackMs / 1000.0f, 0.000001f), sampleRate);
    trReleaseCoeff = onePoleCoef(std::max(releaseMs / 1000.0f, 0.000001f), sampleRate);

    // Run by run, each run's stages in turn, except that a run's first tail pass waits for the
    // next run's low shelf and runs in the same loop: both are chains of dependent steps, and
    // side by side they overlap. The last run's first tail pass runs alone.
    Run now = planRun(target, focusTarget, mixTarget, 0, frames);
    eqIn(in, n, now);
    eqSections(n, now, nullptr);
    eqDecimate(n, now);
    runDensity(n, now, dp);
    while (now.start + now.len < frames) {
        const Run next = planRun(target, focusTarget, mixTarget, now.start + now.len, frames);
        eqIn(in, n, next);
        eqSections(n, next, &now);
        tailRest(out, n, now);
        eqDecimate(n, next);
        runDensity(n, next, dp);
        now = next;
    }
    tailFront(n, now, 0);
    tailRest(out, n, now);
}

UnokeyDSP::Run UnokeyDSP::planRun(const std::array<float, kSmoothed>& target, float focusTarget,
                                  float mixTarget, int start, int frames) {
    int len = std::min(kChunk, frames - start);
    for (int i = 0; i < kSmoothed; ++i)
        ParamSmoother::advanceChunk(smoothed[i], target[i], controlCoeff);
    designEq();
    Run run;
    run.start = start;
    run.threshold = -smoothed[kSmoothPush];
    run.width = smoothed[kSmoothWidth];
    run.volume = smoothed[kSmoothVolume];
    run.transient = smoothed[kSmoothTransient];
    run.output = smoothed[kSmoothOutput];
    ParamSmoother::advanceChunk(focusFreq, focusTarget, controlCoeff);
    stepMix(eqMix, mixTarget);
    run.mix = eqMix;
    // The next chunks run with this one where a step would move no control (and so redesign
    // nothing): the same as chunk by chunk, with each stage's fixed costs once. Nothing
    // controlsRest() reads changes before the run ends, so one check serves the run.
    if (len + kChunk <= kSpan && start + len < frames &&
        controlsRest(target, focusTarget, mixTarget))
        while (len + kChunk <= kSpan && start + len < frames)
            len += std::min(kChunk, frames - start - len);
    run.len = len;
    return run;
}

void UnokeyDSP::runDensity(int n, const Run& run, CeilraParams& dp) {
    dp.threshold = run.threshold;
    const float* eqPtrs[kMaxChannels] = {eqOut[0].data(), eqOut[1].data()};
    float* densityPtrs[kMaxChannels] = {densityOut[0].data(), densityOut[1].data()};
    density.process(eqPtrs, densityPtrs, n, run.len, dp);
    pushGrMin = std::min(pushGrMin, density.densityGrMin);
    density.densityGrMin = 0.0f;
}

bool UnokeyDSP::controlsRest(const std::array<float, kSmoothed>& target, float focusTarget,
                             float mixTarget) const {
    const auto rests = [this](float value, float to) {
        float next = value;
        ParamSmoother::advanceChunk(next, to, controlCoeff);
        return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value);
    };
    for (int i = 0; i < kSmoothed; ++i)
        if (!rests(smoothed[i], target[i])) return false;
    float mix = eqMix;
    stepMix(mix, mixTarget);
    return rests(focusFreq, focusTarget) &&
           std::bit_cast<std::uint32_t>(mix) == std::bit_cast<std::uint32_t>(eqMix);
}

void UnokeyDSP::eqIn(const float* const* in, int n, const Run& run) {
    // The run's chunks oversampled one at a time, both channels of a pair in one call: the
    // oversampler takes a chunk at a time.
    static_assert(kChunk <= Oversampler::kBlock);
    // The guarded input goes straight into the dry delay.
    const float* x[kMaxChannels];
    for (int c = 0; c < n; ++c) {
        float* const guarded = dryDelay[c].inputs(run.len);
        guardInput(in[c] + run.start, guarded, run.len);
        x[c] = guarded;
        dryAt[c] = dryDelay[c].outputs(run.len);
    }
    for (int at = 0; at < run.len; at += kChunk) {
        const int len = std::min(kChunk, run.len - at);
        if (n == 2)
            Oversampler::upBlockPair(oversampler[0], oversampler[1], x[0] + at, x[1] + at, len,
                                     up[0] + 2 * at, up[1] + 2 * at);
        else if (n == 1)
            oversampler[0].upBlock(x[0] + at, len, up[0] + 2 * at);
    }
}

void UnokeyDSP::eqSections(int n, const Run& run, const Run* before) {
    const bool lowOn = !Shelf1::allPassUnchanged(std::span(lowShelf).first(n));
    const bool bell1On = !passesUnchanged(bell1, bellState, 0, n);
    const bool bell2On = !passesUnchanged(bell2, bellState, 2, n);
    const bool highOn = !Shelf1::allPassUnchanged(std::span(highShelf).first(n));
    // Section by section over the run of chunks, which gives each section the same inputs as
    // sample by sample: the channels side by side, their states in locals, so that the two
    // recurrences overlap. A section that cannot change the signal is left out (same bits).
    const int count = 2 * run.len;
    if (before != nullptr)
        tailFront(n, *before, lowOn ? count : 0);
    else if (lowOn)
        shelfPass(lowShelf, up, n, 0, count);
    if (bell1On) bellPass(bell1, 0, up, n, count);
    if (bell2On) bellPass(bell2, 2, up, n, count);
    if (highOn) shelfPass(highShelf, up, n, 0, count);
}

void UnokeyDSP::eqDecimate(int n, const Run& run) {
    for (int c = 0; c < n; ++c) {
        float filtered[kSpan];
        for (int at = 0; at < run.len; at += kChunk)
            oversampler[c].downBlock(up[c] + 2 * at, std::min(kChunk, run.len - at), filtered + at);
        for (int i = 0; i < run.len; ++i)
            eqOut[c][i] = dryAt[c][i] + (filtered[i] - dryAt[c][i]) * run.mix;
    }
}

void UnokeyDSP::shelfPass(std::array<Shelf1, kMaxChannels>& shelves, float (*up)[2 * kSpan], int n,
                          int from, int count) {
    Shelf1 a = shelves[0], b = shelves[1];
    if (n == 2) {
        for (int j = from; j < count; ++j) {
            up[0][j] = a.process(up[0][j]);
            up[1][j] = b.process(up[1][j]);
        }
    } else {
        for (int j = from; j < count; ++j)
            up[0][j] = a.process(up[0][j]);
    }
    shelves = {a, b};
}

void UnokeyDSP::bellPass(const Biquad& bell, int at, float (*up)[2 * kSpan], int n, int count) {
    double a1 = bellState[0][at], a2 = bellState[0][at + 1];
    double b1 = bellState[1][at], b2 = bellState[1][at + 1];
    if (n == 2) {
        for (int j = 0; j < count; ++j) {
            up[0][j] = bell.process(up[0][j], a1, a2);
            up[1][j] = bell.process(up[1][j], b1, b2);
        }
    } else {
        for (int j = 0; j < count; ++j)
            up[0][j] = bell.process(up[0][j], a1, a2);
    }
    bellState[0][at] = a1;
    bellState[0][at + 1] = a2;
    bellState[1][at] = b1;
    bellState[1][at + 1] = b2;
}

void UnokeyDSP::tailFront(int n, const Run& run, int shelfSamples) {
    const int len = run.len;
    const float width = run.width;
    const float widthGain = widthGainOf(width);
    const float volumeGain = volumeGainOf(run.volume);

    // Width, volume and the transient detector, frame by frame.
    auto& x = tailIn;
    // The recursions' states in locals, so that they stay in registers. The held peak fills every
    // lane of a vector and the fast and slow envelopes take lanes 0 and 1 of another: one select
    // and one step serve both envelopes, each lane with its scalar form's operations.
    const Biquad sideFilter = sideLowpass;
    double side1 = sideState[0], side2 = sideState[1];
    Float4 held = Float4{} + peakEnv;
    Float4 env = {fastEnv, slowEnv, 0.0f, 0.0f};
    const Float4 attack = {fastAttackCoeff, trAttackCoeff, 0.0f, 0.0f};
    const Float4 release = {trReleaseCoeff, trReleaseCoeff, 0.0f, 0.0f};
    const float peakFall = peakRelease;
    // The next run's low shelf, two 2x samples a frame beside the frames.
    Shelf1 lowLeft = lowShelf[0], lowRight = lowShelf[1];
    // Rise or fall both worked out and one picked: the choices follow the signal and would be
    // hard to predict. Frame i's fast and slow envelopes go to envAt[2 i] and envAt[2 i + 1].
    const auto follow = [&](int i, float peak) __attribute__((always_inline)) {
        const Float4 p = {peak, peak, peak, peak};
        const Float4 released = p + (held - p) * peakFall;
        held = p > held ? p : released;
        const Float4 coeff = held > env ? attack : release;
        env += (held - env) * coeff;
        std::memcpy(envAt + 2 * i, &env, 2 * sizeof(float));
    };
    // Width (stereo only; the side's lows keep their filter running whether or not it is used),
    // volume and the envelopes, for a channel count and a width setting fixed over the run.
    const auto front = [&](auto stereo, auto widen, auto shelved) __attribute__((always_inline)) {
        const auto frame = [&](int i) __attribute__((always_inline)) {
            if constexpr (stereo()) {
                float l = densityOut[0][i], r = densityOut[1][i];
                const float side = (l - r) / 2.0f;
                const float low = sideFilter.process(side, side1, side2);
                if constexpr (widen()) {
                    const float mid = (l + r) / 2.0f;
                    const float wide = low + (side - low) * widthGain;
                    l = mid + wide;
                    r = mid - wide;
                }
                x[0][i] = l * volumeGain;
                x[1][i] = r * volumeGain;
                follow(i, std::max(std::max(0.0f, std::fabs(x[0][i])), std::fabs(x[1][i])));
            } else {
                x[0][i] = densityOut[0][i] * volumeGain;
                follow(i, std::max(0.0f, std::fabs(x[0][i])));
            }
        };
        const auto shelve = [&](int j) __attribute__((always_inline)) {
            up[0][j] = lowLeft.process(up[0][j]);
            if constexpr (stereo()) up[1][j] = lowRight.process(up[1][j]);
        };
        int i = 0;
        if constexpr (shelved()) {
            for (const int both = std::min(len, shelfSamples / 2); i < both; ++i) {
                frame(i);
                shelve(2 * i);
                shelve(2 * i + 1);
            }
        }
        for (; i < len; ++i)
            frame(i);
    };
    const bool wide = std::fabs(width) > 0.001f;
    if (shelfSamples > 0) {
        if (n == 2 && wide)
            front(Yes{}, Yes{}, Yes{});
        else if (n == 2)
            front(Yes{}, No{}, Yes{});
        else
            front(No{}, No{}, Yes{});
        lowShelf = {lowLeft, lowRight};
        // What the frames left of the shelf's samples.
        shelfPass(lowShelf, up, n, 2 * std::min(len, shelfSamples / 2), shelfSamples);
    } else {
        if (n == 2 && wide)
            front(Yes{}, Yes{}, No{});
        else if (n == 2)
            front(Yes{}, No{}, No{});
        else
            front(No{}, No{}, No{});
    }
    sideState = {side1, side2};
    peakEnv = held[0];
    fastEnv = env[0];
    slowEnv = env[1];
}

// On processors with 256-bit vectors the run's dB conversions run eight at a time.
ORV_SIMD_CLONES void UnokeyDSP::tailRest(float* const* out, int n, const Run& run) {
    const int len = run.len;
    const int start = run.start;
    const float outputGain = outputGainOf(run.output);
    const float transient = run.transient;
    const float k = transient >= 0.0f ? transient * 0.085f : transient * 0.05f;
    const bool shaping = std::fabs(k) > 0.0001f;

    // Stage by stage over the run of chunks, after the first pass: the shaper's gains; the
    // limiter, frame by frame; then output gain, meters and the loudness behind the automatic
    // volume, whose target moves only between chunks.
    auto& x = tailIn;
    float gain[kSpan]{}, limiterGain[kSpan];
    if (shaping) {
        // Four eights at a time, stage by stage.
        constexpr int kEights = 4;
        int i = 0;
        for (; i + 8 * kEights <= len; i += 8 * kEights) {
            ShaperEight eights[kEights];
            for (int e = 0; e < kEights; ++e)
                eights[e].ratios(envAt + 2 * (i + 8 * e));
            for (ShaperEight& e : eights)
                e.level(k);
            for (ShaperEight& e : eights)
                e.exponent();
            for (int e = 0; e < kEights; ++e)
                eights[e].gains(gain + i + 8 * e);
        }
        for (; i < len; ++i)
            gain[i] = shaperGain(envAt[2 * i], envAt[2 * i + 1], k);
    } else {
        std::fill_n(gain, len, 1.0f);
    }

    // The limiter in blocks as long as it takes at once.
    for (int at = 0; at < len; at += OvCleanLimiter::kBlock) {
        float* limited[kMaxChannels] = {x[0].data() + at, x[1].data() + at};
        limiter.tickBlock(limited, n, std::min(OvCleanLimiter::kBlock, len - at), kCeilingDb,
                          gain + at, limiterGain + at);
    }
    limitGrMin = leastReductionDb(limitGrMin, limiterGain, len, 1.0f);

    // The needle's state in a local, and the loudness's in its run: the stores to out could
    // otherwise reach them, and each frame would wait on its own stores.
    double loudness[kSpan];
    NeedleBallistics vu = needle;
    float* const outAt[kMaxChannels] = {out[0] + start, n == 2 ? out[1] + start : nullptr};
    const auto back = [&](auto stereo) __attribute__((always_inline)) {
        constexpr int channels = stereo() ? 2 : 1;
        // Frame i's output and needle; its lanes for the weighting (a mono run's second takes 0).
        const auto frame = [&](int i) __attribute__((always_inline)) {
            float y[kMaxChannels] = {};
            for (int c = 0; c < channels; ++c) {
                y[c] = x[c][i] * outputGain;
                outAt[c][i] = y[c];
            }
            // The magnitudes' sum (0 + |y| is |y|: no add for the first).
            const float level = channels == 2 ? std::fabs(y[0]) + std::fabs(y[1]) : std::fabs(y[0]);
            vu.step(level / static_cast<float>(channels));
            return Double2{y[0], y[1]};
        };
        const auto took = [&](int i, double ms) __attribute__((always_inline)) {
            loudness[i] = ms;
        };
        KWeightedRun(kWeight, loudnessMs, loudnessCoeff, len, channels, frame, took)
            .finish(kWeight, loudnessMs);
    };
    if (n == 2)
        back(Yes{});
    else
        back(No{});
    needle = vu;
    if (autoLive) {
        // The level in a local: the stores to the member would otherwise sit on its chain.
        const ParamDef& range = unokey::kParams[unokey::kVolume];
        float volume = autoVolume;
        // At an end of its range, with no step back inside, each step's clamp gives the end back
        // (or a step of 0 leaves it): the level stays where it is, to the bit. The loudness in
        // LUFS never falls as the mean square rises, so the run's least (or largest) mean square
        // tells whether any frame steps back inside: up where one is below the target, down
        // where one is above it.
        const auto at = [&volume](float end) {
            return std::bit_cast<std::uint32_t>(volume) == std::bit_cast<std::uint32_t>(end);
        };
        const auto lufsOf = [&](auto pick) {
            double m = loudness[0];
            for (int i = 1; i < len; ++i)
                m = pick(m, loudness[i]);
            return loudness_target::lufs(m);
        };
        const auto least = [](double a, double b) { return std::min(a, b); };
        const auto largest = [](double a, double b) { return std::max(a, b); };
        const bool stays = (at(range.minValue) && lufsOf(least) >= loudness_target::kTargetLufs) ||
                           (at(range.maxValue) && lufsOf(largest) <= loudness_target::kTargetLufs);
        if (!stays) {
            // Each frame's loudness and step over the run at once; only the level waits on the
            // one before.
            float lufs[kSpan], step[kSpan];
            for (int i = 0; i < len; ++i) {
                lufs[i] = loudness_target::lufs(loudness[i]);
                step[i] = loudness_target::step(lufs[i], sampleRate);
            }
            for (int i = 0; i < len; ++i)
                if (loudness_target::moves(lufs[i])) volume = clampToRange(range, volume + step[i]);
        }
        autoVolume = volume;
    }
}

} // namespace orv
