#include "plugins/mastering/common/CeilraDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/mastering/common/BlockExtremes.h"
#include "plugins/mastering/common/KneeOvers.h"
#include "plugins/mastering/common/LoudnessTarget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orv {

namespace {

using namespace ceilra;

inline float inRange(float v, Param id) {
    return clampToRange(kParams[id], v);
}

constexpr float kFastReleaseSeconds = 0.060f;
constexpr float kSlowReleaseSeconds = 0.228f;
constexpr float kAttackSeconds = 0.0002f;
constexpr float kEarlySeconds = 0.05f; // after a rise, the release runs 10 % faster this long
constexpr float kWetKnee = 0.875f;
constexpr float kWetWidth = 0.11f;
constexpr float kOutKnee = 1.0f;
constexpr float kOutWidth = 0.16f;
constexpr int kBlockFrames = CeilraDSP::kBlockFrames;
static_assert(kBlockFrames <= OvCleanLimiter::kBlock, "a block goes through one tickBlock call");

inline void follow(float& value, float target, float coef) {
    value += (target - value) * coef;
}

// Whether a step of follow() leaves value as it is: with the target standing, every later step
// then does too, so the block's frames all take the value as it is.
inline bool followHolds(float value, float target, float coef) {
    const float next = value + (target - value) * coef;
    return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value);
}

inline float onOff(float v) {
    return v >= 0.5f ? 1.0f : 0.0f;
}

// Whether any of count vectors has a lane picked by `picked` over the knee (or not a number): one
// pass without a branch, two vectors at a time, so that a block with none skips its clip loop.
inline bool anyOver(const lanes::Vec* v, int count, float knee, fastmath::Int4 picked) {
    fastmath::Int8 over8{};
    int i = 0;
    for (; i + 2 <= count; i += 2)
        over8 |= ~(fastmath::magnitude(loadFloat8(&v[i][0])) <= knee);
    fastmath::Int4 over = __builtin_shufflevector(over8, over8, 0, 1, 2, 3) |
                          __builtin_shufflevector(over8, over8, 4, 5, 6, 7);
    if (i < count) over |= ~(fastmath::magnitude(v[i]) <= knee);
    over &= picked;
    return (over[0] | over[1] | over[2] | over[3]) != 0;
}

// KneeClip(x, kWetKnee, kWetWidth) of every wet lane (0, and 2 with two channels) of the 2x
// samples s0[i], s1[i] of len frames. The lanes over the knee (or not a number), a few in a block
// that has any, are gathered without a branch and clipped eight at a time; the rest pass as they
// are.
ORV_SIMD_CLONES void clipWetLanes(lanes::Vec* s0, lanes::Vec* s1, int len, int n) {
    lanes::Vec* const rows[2] = {s0, s1};
    clipKneeOvers<2 * CeilraDSP::kMaxChannels * kBlockFrames>(
        kWetKnee, kWetWidth,
        [&](auto&& offer) {
            for (int i = 0; i < len; ++i)
                for (int row = 0; row < 2; ++row)
                    for (int lane = 0; lane < 2 * n; lane += 2) {
                        const float v = rows[row][i][lane];
                        offer(v, (i * 2 + row) * 4 + lane, !(std::fabs(v) <= kWetKnee));
                    }
        },
        [&](int at, float v) { rows[(at >> 2) & 1][at >> 3][at & 3] = v; });
}

// 10^(dB / 20) of a smoothed control, recomputed only when the control moved.
class GainOf {
public:
    float operator()(float db) {
        if (db != lastDb) {
            lastDb = db;
            gain = dbToGainApprox(db);
        }
        return gain;
    }

private:
    float lastDb = NAN;
    float gain = 1.0f;
};

// One block of the clean stage's inputs: the density stage's output (without push) and the same
// delayed by the clean stage's latency, the crossfade and ceiling of each frame, and where the
// output goes.
struct CleanBlock {
    const float* stage[CeilraDSP::kMaxChannels];
    const float* delayed[CeilraDSP::kMaxChannels];
    const float* cleanOnAt;
    const float* ceilingAt;
    float* const* out;
    int len;
    int n;
    // The crossfade and the ceiling stand still over the block.
    bool standing;
};

// Whether the block's push is known before its output is: AUTO is not live, so the push target
// stays put; or AUTO is live but held at 0 by a loudness above the target that the block cannot
// bring down to it (the mean square falls by at most the factor 1 - loudnessCoef per frame,
// whatever the output). The ceiling must stand still too, as the limiter runs the block at one
// ceiling.
bool pushKnownAhead(const CeilraDSP& dsp, const CleanBlock& b, bool autoLive) {
    if (!b.standing)
        for (int i = 1; i < b.len; ++i)
            if (b.ceilingAt[i] != b.ceilingAt[0]) return false;
    return !autoLive || (dsp.autoPush == 0.0f && dsp.meanSquare >= dsp.heldPushMeanSquare);
}

// The output frame o = k + (limited - k) * cleanOn, clamped to the ceiling while the crossfade
// is above one half.
inline float cleanOutput(float k, float limited, float cleanOn, float ceilingLin) {
    float o = k + (limited - k) * cleanOn;
    if (cleanOn > 0.5f && std::fabs(o) > ceilingLin) o = std::copysign(ceilingLin, o);
    return o;
}

// The clean meter and the output peaks, for the block's output.
ORV_SIMD_CLONES void meterBlock(CeilraDSP& dsp, const CleanBlock& b, const float* gainAt) {
    if (b.standing) {
        // One crossfade for the block: the dB of its least gain.
        dsp.cleanGrMin = leastReductionDb(dsp.cleanGrMin, gainAt, b.len, b.cleanOnAt[0]);
    } else {
        float grDb[kBlockFrames];
        for (int i = 0; i < b.len; ++i)
            grDb[i] = 20.0f * log10Approx(std::max(1e-9f, gainAt[i])) * b.cleanOnAt[i];
        dsp.cleanGrMin = leastOf(dsp.cleanGrMin, grDb, b.len);
    }
    for (int c = 0; c < b.n; ++c)
        dsp.blockPeak[c] = largestMagnitudeOf(dsp.blockPeak[c], b.out[c], b.len);
}

// An output block whose loudness is still to be measured. The measure is a long chain of
// dependent steps frame by frame: it runs in the loop of the next block's detector, whose own
// chain it then overlaps, or on its own before anything reads the loudness.
struct PendingLoudness {
    const float* out[CeilraDSP::kMaxChannels] = {};
    int len = 0;
    int n = 0;
};

// The loudness of a pending block frame by frame (KWeightedRun), both channels side by side. The
// frames' pointers are the run's own, so that the stores of a loop it shares cannot reach them.
[[gnu::always_inline]] inline auto loudnessRun(const CeilraDSP& dsp, const PendingLoudness& block) {
    const auto frame = [b = block](int i) __attribute__((always_inline)) {
        return Double2{b.n >= 1 ? b.out[0][i] : 0.0f, b.n == 2 ? b.out[1][i] : 0.0f};
    };
    const auto took = [](int, double) {};
    return KWeightedRun(dsp.loudnessFilter, dsp.meanSquare, dsp.loudnessCoef, block.len, block.n,
                        frame, took);
}

// The clean stage over a block whose push is known ahead: the pushes first, then the limiter
// over the whole block, then outputs and meters; the caller measures the block's loudness. The
// same results as frame by frame. A live AUTO push is held at 0 here (pushKnownAhead), so `target`
// stands for the whole block.
ORV_SIMD_CLONES void cleanWhole(CeilraDSP& dsp, const CleanBlock& b, float target,
                                GainOf& pushGainOf) {
    float limited[CeilraDSP::kMaxChannels][kBlockFrames];
    float unity[kBlockFrames], gainAt[kBlockFrames];
    float push = dsp.pushSmooth;
    // The target stays put, so once a step leaves the push as it was (gliding toward 0 it comes
    // to rest at a subnormal number, whose arithmetic is slow), every later step would too; so
    // would the push times an unchanged crossfade.
    if (b.standing && followHolds(push, target, dsp.smoothCoef)) {
        // Settled already, under a crossfade that stands still: one gain for the block.
        const float pushGain = pushGainOf(push * b.cleanOnAt[0]);
        for (int c = 0; c < b.n; ++c)
            for (int i = 0; i < b.len; ++i)
                limited[c][i] = b.stage[c][i] * pushGain;
        std::fill(unity, unity + b.len, 1.0f);
    } else {
        bool settled = false;
        float pushDb = 0.0f;
        for (int i = 0; i < b.len; ++i) {
            if (!settled) {
                const float before = push;
                follow(push, target, dsp.smoothCoef);
                settled = i > 0 && std::bit_cast<std::uint32_t>(push) ==
                                       std::bit_cast<std::uint32_t>(before);
                pushDb = push * b.cleanOnAt[i];
            } else if (b.cleanOnAt[i] != b.cleanOnAt[i - 1]) {
                pushDb = push * b.cleanOnAt[i];
            }
            const float pushGain = pushGainOf(pushDb);
            for (int c = 0; c < b.n; ++c)
                limited[c][i] = b.stage[c][i] * pushGain;
            unity[i] = 1.0f;
        }
    }
    dsp.pushSmooth = push;
    float* const rows[CeilraDSP::kMaxChannels] = {limited[0], limited[1]};
    dsp.limiter.tickBlock(rows, b.n, b.len, b.ceilingAt[0], unity, gainAt);
    const float ceilingLin = dsp.limiter.ceilingLin;
    for (int c = 0; c < b.n; ++c)
        for (int i = 0; i < b.len; ++i)
            b.out[c][i] = cleanOutput(b.delayed[c][i], limited[c][i], b.cleanOnAt[i], ceilingLin);
    meterBlock(dsp, b, gainAt);
}

// The clean stage frame by frame, as the live AUTO loop needs: each frame's loudness moves the
// next frame's push.
void cleanFrames(CeilraDSP& dsp, const CleanBlock& b, bool autoOn, bool autoLive, float manualPush,
                 GainOf& pushGainOf) {
    float gainAt[kBlockFrames];
    for (int i = 0; i < b.len; ++i) {
        follow(dsp.pushSmooth, autoOn ? dsp.autoPush : manualPush, dsp.smoothCoef);
        const float pushGain = pushGainOf(dsp.pushSmooth * b.cleanOnAt[i]);
        std::array<float, CeilraDSP::kMaxChannels> limited{};
        for (int c = 0; c < b.n; ++c)
            limited[c] = b.stage[c][i] * pushGain;
        dsp.limiter.tick(limited.data(), b.n, b.ceilingAt[i], 1.0f);
        gainAt[i] = dsp.limiter.gainLin;
        const float ceilingLin = dsp.limiter.ceilingLin;
        float o[CeilraDSP::kMaxChannels] = {};
        for (int c = 0; c < b.n; ++c) {
            o[c] = cleanOutput(b.delayed[c][i], limited[c], b.cleanOnAt[i], ceilingLin);
            b.out[c][i] = o[c];
        }
        const double squares = dsp.loudnessFilter.squares(o[0], o[1], b.n);
        dsp.meanSquare += (squares - dsp.meanSquare) * dsp.loudnessCoef;
        if (autoLive) {
            const float loudness = loudness_target::lufs(dsp.meanSquare);
            if (loudness_target::moves(loudness))
                dsp.autoPush = inRange(
                    loudness_target::stepped(dsp.autoPush, loudness, dsp.sampleRate), kPush);
        }
    }
    meterBlock(dsp, b, gainAt);
}

} // namespace

void CeilraDSP::prepare(float rate) {
    sampleRate = rate;
    envelopeCoefs = {};
    window = std::max(1, static_cast<int>(std::lround(static_cast<double>(kWindowSeconds) * rate)));
    limiter.prepare(rate, kLookAheadSeconds);
    loudnessFilter.design(rate);
    cleanLatency = limiter.latency();
    for (int c = 0; c < kMaxChannels; ++c) {
        drivenDelay[c].resize(window, kBlockFrames);
        cleanDelay[c].resize(cleanLatency, kBlockFrames);
        rawDelay[c].resize(window, kBlockFrames);
        grAverage[c].resize(window, kBlockFrames);
    }
    smoothCoef = onePoleCoef(0.02, rate);
    loudnessCoef = onePoleCoef(1.0, rate);
    peakDecay = std::exp(-1.0f / (1.5f * rate));
    decayFrames = 0;
    // AUTO at 0 stays there through a block while the loudness stays above the target, with
    // 0.01 dB to spare for the rounding of its measurement, even if the block were silent.
    const double targetMeanSquare =
        std::pow(10.0, (loudness_target::kTargetLufs + loudness_target::kLufsOffset + 0.01) / 10.0);
    heldPushMeanSquare =
        targetMeanSquare / std::pow(1.0 - loudnessCoef, kBlockFrames) * (1.0 + 1e-9);
    reset();
}

void CeilraDSP::reset() {
    for (int c = 0; c < kMaxChannels; ++c) {
        drivenDelay[c].clear();
        cleanDelay[c].clear();
        rawDelay[c].clear();
        grAverage[c].clear();
    }
    bandBytes.fill(0);
    envDb.fill(-120.0f);
    releaseCount.fill(0);
    limiter.reset();
    loudnessFilter.reset();
    meanSquare = 1e-6;
    autoPush = 0.0f;
    densityGrMin = cleanGrMin = 0.0f;
    blockPeak.fill(0.0f);
    peakHold.fill(0.0f);
    primed = false;
}

double CeilraDSP::lufs() const {
    return 10.0 * std::log10(std::max(1e-12, meanSquare)) - loudness_target::kLufsOffset;
}

// On processors with 256-bit vectors the half-band pairs' two chains share one register; those
// with 512-bit vectors have a build of their own, with twice the registers.
ORV_SIMD_CLONES void CeilraDSP::process(const float* const* in, float* const* out, int channels,
                                        int frames, const CeilraParams& p) {
    const int n = std::clamp(channels, 0, kMaxChannels);
    if (frames <= 0) return;

    const float drive = inRange(-p.threshold, kThreshold);
    const float trim = inRange(p.densityCeiling, kDensityCeiling);
    const float densityOn = onOff(p.densityOn);
    const float cleanOn = onOff(p.cleanOn);
    const float mix = percentFraction(p.mix);
    const float ceiling = inRange(p.ceiling, kCeiling);
    const bool autoOn = p.autoOn >= 0.5f;
    if (!primed) {
        driveSmooth = drive;
        densityCeilingSmooth = trim;
        densityOnSmooth = densityOn;
        cleanOnSmooth = cleanOn;
        mixSmooth = mix;
        ceilingSmooth = ceiling;
        pushSmooth = p.push;
        primed = true;
    }

    const float release = inRange(p.densityRelease, kDensityRelease) *
                          (p.mode == 1 ? kFastReleaseSeconds : kSlowReleaseSeconds);
    if (!(release == envelopeCoefs.release)) {
        envelopeCoefs.release = release;
        envelopeCoefs.attack = onePoleCoef(kAttackSeconds, sampleRate);
        envelopeCoefs.slow = onePoleCoef(std::max(release, 1e-6f), sampleRate);
        envelopeCoefs.early = onePoleCoef(std::max(0.9f * release, 1e-6f), sampleRate);
    }
    const float attack = envelopeCoefs.attack;
    const float slowRelease = envelopeCoefs.slow;
    const float earlyRelease = envelopeCoefs.early;
    const int early = static_cast<int>(kEarlySeconds * sampleRate);
    const bool autoLive = cleanOn > 0.0f && autoOn;
    const float manualPush = inRange(p.push, kPush);
    GainOf driveGainOf, trimGainOf, pushGainOf;
    lanes::HalfbandLanes bands;
    std::memcpy(&bands, bandBytes.data(), sizeof bands);
    PendingLoudness pending;

    // Blocks of frames, each run stage by stage so that every loop is short: the controls, the
    // density detector and the band inputs; the half-band pairs and their clips; then the
    // density blend and the clean stage, which closes the AUTO loop frame by frame.
    for (int start = 0; start < frames; start += kBlockFrames) {
        const int len = std::min(kBlockFrames, frames - start);
        float trimGain[kBlockFrames], densityOnAt[kBlockFrames], cleanOnAt[kBlockFrames];
        float mixAt[kBlockFrames], ceilingAt[kBlockFrames];
        float level[kMaxChannels][kBlockFrames];
        float averaged[kMaxChannels][kBlockFrames];
        // The band lanes of a missing channel run on zeros.
        float wetIn[kMaxChannels][kBlockFrames];
        static constexpr float kSilence[kBlockFrames] = {};
        const float* dryIn[kMaxChannels] = {kSilence, kSilence};
        for (int c = n; c < kMaxChannels; ++c)
            for (int i = 0; i < len; ++i)
                wetIn[c][i] = 0.0f;
        lanes::Vec bandAt[kBlockFrames];

        float driveGain[kBlockFrames];
        const bool settled = followHolds(driveSmooth, drive, smoothCoef) &&
                             followHolds(densityCeilingSmooth, trim, smoothCoef) &&
                             followHolds(densityOnSmooth, densityOn, smoothCoef) &&
                             followHolds(cleanOnSmooth, cleanOn, smoothCoef) &&
                             followHolds(mixSmooth, mix, smoothCoef) &&
                             followHolds(ceilingSmooth, ceiling, smoothCoef);
        if (settled) {
            const float trimNow = trimGainOf(densityCeilingSmooth);
            const float driveNow = driveGainOf(driveSmooth);
            for (int i = 0; i < len; ++i) {
                trimGain[i] = trimNow;
                densityOnAt[i] = densityOnSmooth;
                cleanOnAt[i] = cleanOnSmooth;
                mixAt[i] = mixSmooth;
                ceilingAt[i] = ceilingSmooth;
                driveGain[i] = driveNow;
            }
        } else {
            for (int i = 0; i < len; ++i) {
                follow(driveSmooth, drive, smoothCoef);
                follow(densityCeilingSmooth, trim, smoothCoef);
                follow(densityOnSmooth, densityOn, smoothCoef);
                follow(cleanOnSmooth, cleanOn, smoothCoef);
                follow(mixSmooth, mix, smoothCoef);
                follow(ceilingSmooth, ceiling, smoothCoef);
                trimGain[i] = trimGainOf(densityCeilingSmooth);
                densityOnAt[i] = densityOnSmooth;
                cleanOnAt[i] = cleanOnSmooth;
                mixAt[i] = mixSmooth;
                ceilingAt[i] = ceilingSmooth;
                driveGain[i] = driveGainOf(driveSmooth);
            }
        }
        // The guarded input and the driven one go straight into their delays.
        const float* delayedRaw[kMaxChannels] = {};
        const float* driven[kMaxChannels] = {};
        for (int c = 0; c < n; ++c) {
            float* const raw = rawDelay[c].inputs(len);
            float* const drivenIn = drivenDelay[c].inputs(len);
            for (int i = 0; i < len; ++i) {
                const float r = guardSample(in[c][start + i]);
                raw[i] = r;
                drivenIn[i] = r * driveGain[i];
            }
            delayedRaw[c] = rawDelay[c].outputs(len);
            driven[c] = drivenIn;
            dryIn[c] = drivenDelay[c].outputs(len);
        }
        // Peak level in dBFS, over the block at once.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                level[c][i] =
                    20.0f * log10Approx(std::max(1e-9f, std::fabs(driven[c][i]) + 1e-12f));

        // Peak envelopes in dBFS; the reduction is what lies above 0 dBFS, written straight
        // into the boxcars.
        float* gr[kMaxChannels] = {};
        for (int c = 0; c < n; ++c)
            gr[c] = grAverage[c].inputs(len);
        // Both channels side by side in the lanes of a vector, rise and fall both worked out and
        // one picked by a select: the choice follows the signal and would be hard to predict. The
        // release coefficient and the count take their picks as masks on the bits, so that the
        // build for 512-bit vectors keeps them in registers rather than memory.
        Float4 env = {envDb[0], envDb[1], 0.0f, 0.0f};
        using fastmath::Int4;
        Int4 count = {releaseCount[0], releaseCount[1], 0, 0};
        const Float4 earlyAt = Float4{} + earlyRelease, slowAt = Float4{} + slowRelease;
        const auto envelopeStep = [&](int i) __attribute__((always_inline)) {
            const Float4 l = {level[0][i], n == 2 ? level[1][i] : 0.0f, 0.0f, 0.0f};
            const Int4 held = count - (count < early);
            const Int4 sooner = held < early;
            const Float4 coef = std::bit_cast<Float4>((sooner & std::bit_cast<Int4>(earlyAt)) |
                                                      (~sooner & std::bit_cast<Int4>(slowAt)));
            const Float4 up = env + (l - env) * attack;
            const Float4 down = env + coef * ((l < 0.0f ? Float4{} : l) - env);
            const Int4 rise = l > env;
            env = rise ? up : down;
            count = held & ~rise;
            const Float4 reduction = -env;
            const Float4 gri = 0.0f < reduction ? Float4{} : reduction;
            for (int c = 0; c < n; ++c)
                gr[c][i] = gri[c];
        };
        // The block before's loudness in the same loop: the two chains do not wait on each other.
        auto loudness = loudnessRun(*this, pending);
        const int overlapped = std::min(len, loudness.remaining());
        for (int i = 0; i < overlapped; ++i) {
            envelopeStep(i);
            loudness.step();
        }
        for (int i = overlapped; i < len; ++i)
            envelopeStep(i);
        loudness.finish(loudnessFilter, meanSquare);
        pending.len = 0;
        for (int c = 0; c < n; ++c) {
            envDb[c] = env[c];
            releaseCount[c] = count[c];
        }
        if (n == 2 && p.link == 0)
            for (int i = 0; i < len; ++i)
                gr[0][i] = gr[1][i] = std::min(gr[0][i], gr[1][i]);
        for (int c = 0; c < n; ++c)
            grAverage[c].means(gr[c], len, averaged[c]);
        float grWeighted[kBlockFrames];
        for (int i = 0; i < len; ++i) {
            float grLowest = 0.0f;
            for (int c = 0; c < n; ++c)
                grLowest = std::min(grLowest, averaged[c][i]);
            grWeighted[i] = grLowest * densityOnAt[i];
        }
        densityGrMin = leastOf(densityGrMin, grWeighted, len);
        for (int c = 0; c < n; ++c) {
            float averagedGain[kBlockFrames];
            dbToGainsApprox<8>(averaged[c], averagedGain, len);
            for (int i = 0; i < len; ++i)
                wetIn[c][i] = dryIn[c][i] * averagedGain[i];
        }

        // The wet and dry half-band pairs of both channels run side by side: lanes wet 0, dry 0,
        // wet 1, dry 1.
        for (int i = 0; i < len; ++i)
            bandAt[i] = lanes::Vec{wetIn[0][i], dryIn[0][i], wetIn[1][i], dryIn[1][i]};

        // Up, clip and down as three loops, so that the chains' states stay in their registers.
        lanes::Vec up0[kBlockFrames], up1[kBlockFrames];
        bands.upBlock(bandAt, up0, up1, len);
        // Only a block with a wet lane (0, and 2 with two channels) over the knee goes through
        // the clip: most stay as the half-band pair left them.
        const fastmath::Int4 wetLanes = {-1, 0, n == 2 ? -1 : 0, 0};
        const bool wetOver =
            anyOver(up0, len, kWetKnee, wetLanes) || anyOver(up1, len, kWetKnee, wetLanes);
        if (wetOver) clipWetLanes(up0, up1, len, n);
        bands.downBlock(up0, up1, bandAt, len);

        // The density blend of the block, for the clean stage, straight into the clean delay.
        float* stage[kMaxChannels] = {};
        for (int c = 0; c < n; ++c)
            stage[c] = cleanDelay[c].inputs(len);
        // The output clip first, where a wet lane of two frames is over the knee (few are).
        const bool outOver = anyOver(bandAt, len, kOutKnee, fastmath::Int4{-1, 0, -1, 0});
        for (int i = 0; i < len && outOver; i += 2) {
            const int pair = std::min(2, len - i);
            const Float8 v =
                __builtin_shufflevector(bandAt[i], bandAt[i + pair - 1], 0, 1, 2, 3, 4, 5, 6, 7);
            const fastmath::Int8 over =
                ~(fastmath::magnitude(v) <= kOutKnee) & fastmath::Int8{-1, 0, -1, 0, -1, 0, -1, 0};
            if ((over[0] | over[2] | over[4] | over[6]) == 0) continue;
            for (int j = i; j < i + pair; ++j)
                for (int c = 0; c < n; ++c)
                    bandAt[j][2 * c] = KneeClip(bandAt[j][2 * c], kOutKnee, kOutWidth);
        }
        // Then the blend, four frames at a time: their lanes turned into each channel's wet and
        // dry values of the four frames.
        int i = 0;
        for (; i + 4 <= len; i += 4) {
            using lanes::Vec;
            const Vec ab01 = __builtin_shufflevector(bandAt[i], bandAt[i + 1], 0, 4, 1, 5);
            const Vec ab23 = __builtin_shufflevector(bandAt[i], bandAt[i + 1], 2, 6, 3, 7);
            const Vec cd01 = __builtin_shufflevector(bandAt[i + 2], bandAt[i + 3], 0, 4, 1, 5);
            const Vec cd23 = __builtin_shufflevector(bandAt[i + 2], bandAt[i + 3], 2, 6, 3, 7);
            const Vec wet[kMaxChannels] = {__builtin_shufflevector(ab01, cd01, 0, 1, 4, 5),
                                           __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5)};
            const Vec dry[kMaxChannels] = {__builtin_shufflevector(ab01, cd01, 2, 3, 6, 7),
                                           __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7)};
            const Vec mix = loadFloat4(mixAt + i), trimmed = loadFloat4(trimGain + i);
            const Vec on = loadFloat4(densityOnAt + i);
            for (int c = 0; c < n; ++c) {
                const Vec density = (dry[c] + (wet[c] - dry[c]) * mix) * trimmed;
                const Vec r = loadFloat4(delayedRaw[c] + i);
                storeFloat4(stage[c] + i, r + (density - r) * on);
            }
        }
        for (; i < len; ++i)
            for (int c = 0; c < n; ++c) {
                const float wet = bandAt[i][2 * c];
                const float dry = bandAt[i][2 * c + 1];
                const float density = (dry + (wet - dry) * mixAt[i]) * trimGain[i];
                const float r = delayedRaw[c][i];
                stage[c][i] = r + (density - r) * densityOnAt[i];
            }
        float* const blockOut[kMaxChannels] = {n >= 1 ? out[0] + start : nullptr,
                                               n == 2 ? out[1] + start : nullptr};
        const CleanBlock block{{stage[0], stage[1]},
                               {n >= 1 ? cleanDelay[0].outputs(len) : nullptr,
                                n == 2 ? cleanDelay[1].outputs(len) : nullptr},
                               cleanOnAt,
                               ceilingAt,
                               blockOut,
                               len,
                               n,
                               settled};
        if (!cleanStage) {
            const float pushTarget = autoOn ? autoPush : manualPush;
            for (int i = 0; i < len && !followHolds(pushSmooth, pushTarget, smoothCoef); ++i)
                follow(pushSmooth, pushTarget, smoothCoef);
            for (int c = 0; c < n; ++c)
                std::copy(block.delayed[c], block.delayed[c] + len, blockOut[c]);
        } else if (pushKnownAhead(*this, block, autoLive)) {
            cleanWhole(*this, block, autoOn ? autoPush : manualPush, pushGainOf);
            pending = {{blockOut[0], blockOut[1]}, len, n};
        } else {
            cleanFrames(*this, block, autoOn, autoLive, manualPush, pushGainOf);
        }
    }

    loudnessRun(*this, pending).finish(loudnessFilter, meanSquare);

    // With one channel the second channel's lanes ran on zeros and keep their states.
    if (n < 2) {
        lanes::HalfbandLanes before;
        std::memcpy(&before, bandBytes.data(), sizeof before);
        bands.keep(lanes::Mask{-1, -1, 0, 0}, before);
    }
    std::memcpy(bandBytes.data(), &bands, sizeof bands);
    if (frames != decayFrames) {
        decayFrames = frames;
        decayOfFrames = std::pow(peakDecay, static_cast<float>(frames));
    }
    for (int c = 0; c < kMaxChannels; ++c)
        peakHold[c] = std::max(peakHold[c] * decayOfFrames, blockPeak[c]);
}

} // namespace orv
