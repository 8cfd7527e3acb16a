#include "plugins/mastering/common/CeilraDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/Lanes.h"
#include "plugins/mastering/common/LoudnessTarget.h"

#include <algorithm>
#include <cmath>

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
constexpr int kBlockFrames = 32;

inline void follow(float& value, float target, float coef) {
    value += (target - value) * coef;
}

inline float onOff(float v) {
    return v >= 0.5f ? 1.0f : 0.0f;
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

} // namespace

void CeilraDSP::prepare(float rate) {
    sampleRate = rate;
    window = std::max(1, static_cast<int>(std::lround(static_cast<double>(kWindowSeconds) * rate)));
    limiter.prepare(rate, kLookAheadSeconds);
    cleanLatency = limiter.latency();
    for (int c = 0; c < kMaxChannels; ++c) {
        drivenDelay[c].resize(window);
        cleanDelay[c].resize(cleanLatency);
        rawDelay[c].resize(window);
        grAverage[c].resize(window);
        loudnessFilter[c].design(rate);
    }
    smoothCoef = onePoleCoef(0.02, rate);
    loudnessCoef = onePoleCoef(1.0, rate);
    peakDecay = std::exp(-1.0f / (1.5f * rate));
    reset();
}

void CeilraDSP::reset() {
    for (int c = 0; c < kMaxChannels; ++c) {
        drivenDelay[c].clear();
        cleanDelay[c].clear();
        rawDelay[c].clear();
        grAverage[c].clear();
        wetBand[c].reset();
        dryBand[c].reset();
        loudnessFilter[c].reset();
    }
    envDb.fill(-120.0f);
    releaseCount.fill(0);
    limiter.reset();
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

void CeilraDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const CeilraParams& p) {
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

    const float attack = onePoleCoef(kAttackSeconds, sampleRate);
    const float release = inRange(p.densityRelease, kDensityRelease) *
                          (p.mode == 1 ? kFastReleaseSeconds : kSlowReleaseSeconds);
    const float slowRelease = onePoleCoef(std::max(release, 1e-6f), sampleRate);
    const float earlyRelease = onePoleCoef(std::max(0.9f * release, 1e-6f), sampleRate);
    const int early = static_cast<int>(kEarlySeconds * sampleRate);
    const bool autoLive = cleanOn > 0.0f && autoOn;
    const float manualPush = inRange(p.push, kPush);
    GainOf driveGainOf, trimGainOf, pushGainOf;
    const lanes::Objects<HalfbandOversampler2x> bandStates = {
        &wetBand[0], &dryBand[0], n == 2 ? &wetBand[1] : nullptr, n == 2 ? &dryBand[1] : nullptr};
    lanes::HalfbandLanes bands;
    bands.load(bandStates);

    // Blocks of frames, each run stage by stage so that every loop is short: the controls, the
    // density detector and the band inputs; the half-band pairs and their clips; then the
    // density blend and the clean stage, which closes the AUTO loop frame by frame.
    for (int start = 0; start < frames; start += kBlockFrames) {
        const int len = std::min(kBlockFrames, frames - start);
        float trimGain[kBlockFrames], densityOnAt[kBlockFrames], cleanOnAt[kBlockFrames];
        float mixAt[kBlockFrames], ceilingAt[kBlockFrames];
        float delayedRaw[kMaxChannels][kBlockFrames] = {};
        float driven[kMaxChannels][kBlockFrames] = {};
        float level[kMaxChannels][kBlockFrames] = {};
        float averaged[kMaxChannels][kBlockFrames] = {};
        float wetIn[kMaxChannels][kBlockFrames] = {};
        float dryIn[kMaxChannels][kBlockFrames] = {};
        lanes::Vec bandAt[kBlockFrames];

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
            const float driveGain = driveGainOf(driveSmooth);
            for (int c = 0; c < n; ++c) {
                const float raw = finiteOrZero(in[c][start + i]);
                delayedRaw[c][i] = rawDelay[c].step(raw);
                driven[c][i] = raw * driveGain;
            }
        }
        // Peak level in dBFS, over the block at once.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                level[c][i] =
                    20.0f * log10Approx(std::max(1e-9f, std::fabs(driven[c][i]) + 1e-12f));

        for (int i = 0; i < len; ++i) {
            // Peak envelope in dBFS; the reduction is what lies above 0 dBFS.
            std::array<float, kMaxChannels> gr{};
            for (int c = 0; c < n; ++c) {
                if (level[c][i] > envDb[c]) {
                    envDb[c] += (level[c][i] - envDb[c]) * attack;
                    releaseCount[c] = 0;
                } else {
                    if (releaseCount[c] < early) ++releaseCount[c];
                    const float coef = releaseCount[c] < early ? earlyRelease : slowRelease;
                    envDb[c] += coef * (std::max(level[c][i], 0.0f) - envDb[c]);
                }
                gr[c] = std::min(-envDb[c], 0.0f);
            }
            if (n == 2 && p.link == 0) gr[0] = gr[1] = std::min(gr[0], gr[1]);
            float grLowest = 0.0f;
            for (int c = 0; c < n; ++c) {
                averaged[c][i] = grAverage[c].step(gr[c]);
                grLowest = std::min(grLowest, averaged[c][i]);
                dryIn[c][i] = drivenDelay[c].step(driven[c][i]);
            }
            densityGrMin = std::min(densityGrMin, grLowest * densityOnAt[i]);
        }
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                wetIn[c][i] = dryIn[c][i] * dbToGainApprox(averaged[c][i]);

        // The wet and dry half-band pairs of both channels run side by side: lanes wet 0, dry 0,
        // wet 1, dry 1.
        for (int i = 0; i < len; ++i)
            bandAt[i] = lanes::Vec{wetIn[0][i], dryIn[0][i], wetIn[1][i], dryIn[1][i]};

        for (int i = 0; i < len; ++i) {
            auto [s0, s1] = bands.up(bandAt[i]);
            for (int lane = 0; lane < 2 * n; lane += 2) {
                s0[lane] = KneeClip(s0[lane], kWetKnee, kWetWidth);
                s1[lane] = KneeClip(s1[lane], kWetKnee, kWetWidth);
            }
            bandAt[i] = bands.down(s0, s1);
        }

        for (int i = 0; i < len; ++i) {
            follow(pushSmooth, autoOn ? autoPush : manualPush, smoothCoef);
            const lanes::Vec band = bandAt[i];
            std::array<float, kMaxChannels> stage{};
            for (int c = 0; c < n; ++c) {
                const float wet = KneeClip(band[2 * c], kOutKnee, kOutWidth);
                const float dry = band[2 * c + 1];
                const float density = (dry + (wet - dry) * mixAt[i]) * trimGain[i];
                const float r = delayedRaw[c][i];
                stage[c] = r + (density - r) * densityOnAt[i];
            }
            if (!cleanStage) {
                for (int c = 0; c < n; ++c)
                    out[c][start + i] = cleanDelay[c].step(stage[c]);
                continue;
            }

            const float cleanOnNow = cleanOnAt[i];
            const float pushGain = pushGainOf(pushSmooth * cleanOnNow);
            std::array<float, kMaxChannels> limited{};
            for (int c = 0; c < n; ++c)
                limited[c] = stage[c] * pushGain;
            limiter.tick(limited.data(), n, ceilingAt[i], 1.0f);
            const float ceilingLin = limiter.ceilingLin;
            double squares = 0.0;
            for (int c = 0; c < n; ++c) {
                const float k = cleanDelay[c].step(stage[c]);
                float o = k + (limited[c] - k) * cleanOnNow;
                if (cleanOnNow > 0.5f && std::fabs(o) > ceilingLin)
                    o = std::copysign(ceilingLin, o);
                out[c][start + i] = o;
                const float weighted = loudnessFilter[c].process(o);
                squares += static_cast<double>(weighted) * weighted;
                blockPeak[c] = std::max(blockPeak[c], std::fabs(o));
            }
            cleanGrMin = std::min(
                cleanGrMin, 20.0f * log10Approx(std::max(1e-9f, limiter.gainLin)) * cleanOnNow);
            meanSquare += (squares - meanSquare) * loudnessCoef;

            if (autoLive) {
                const float loudness = loudness_target::lufs(meanSquare);
                if (loudness_target::moves(loudness))
                    autoPush =
                        inRange(loudness_target::stepped(autoPush, loudness, sampleRate), kPush);
            }
        }
    }

    bands.store(bandStates);
    const float decay = std::pow(peakDecay, static_cast<float>(frames));
    for (int c = 0; c < kMaxChannels; ++c)
        peakHold[c] = std::max(peakHold[c] * decay, blockPeak[c]);
}

} // namespace orv
