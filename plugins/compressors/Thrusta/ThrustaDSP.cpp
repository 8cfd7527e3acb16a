#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace orv {

namespace {

// 1 - exp(-1 / (seconds * rate)), in double so that long time constants keep their precision.
float onePoleCoef(double seconds, double rate) {
    return static_cast<float>(-std::expm1(-1.0 / (seconds * rate)));
}

// A percent control as a fraction: negatives count as 0, 100 and above as exactly 1.
float percentFraction(float percent) {
    const float x = std::max(0.0f, percent);
    return x < 100.0f ? 0.01f * x : 1.0f;
}

// Static curve of the gain computer: reduction in dB (<= 0) for `over` dB above the threshold,
// with a quadratic knee of width `knee` dB centred on the threshold. Written as selects, so that
// loops over it vectorise.
inline float computeGain(float over, float slope, float knee) {
    const float above = -slope * over;
    const float hard = over > 0.0f ? above : 0.0f;
    const float q = over + 0.5f * knee;
    const float inKnee = -slope * q * q / (2.0f * knee); // not used when knee is 0
    const float soft = 2.0f * over < -knee ? 0.0f : (2.0f * over > knee ? above : inKnee);
    return knee > 0.0f ? soft : hard;
}

// The level the gain computer hears, in dB (twice the mean square, so a sine reads its peak level),
// through the static curve and the 40 dB limit.
inline float gainTarget(float meanSquare, float threshold, float slope, float knee) {
    const float level = 10.0f * log10Approx(std::max(1e-12f, 2.0f * meanSquare));
    return std::max(-40.0f, computeGain(level - threshold, slope, knee));
}

// One step of a gain state toward its target: attack while the target is below it, else release.
inline float followTarget(float gr, float target, float attack, float release) {
    return gr + (target - gr) * (gr > target ? attack : release);
}

// Working copy of the detectors' states for one chunk.
struct Detectors {
    std::array<OnePoleLP, 6> lp; // 90 Hz, 220 Hz, 3 kHz; channel 0 then 1 each
    std::array<float, 2> ms;
    float coef;

    // THRUST moves from a flat detector (t = 0) through halved lows below 90 Hz (t = 1) to the
    // band above 220 Hz plus 0.4 times the band above 3 kHz (t = 2).
    float detect(int c, float v, float t) {
        const float l90 = lp[c].process(v);
        const float l220 = lp[2 + c].process(v);
        const float l3k = lp[4 + c].process(v);
        const float b = v - 0.5f * std::min(1.0f, t) * l90;
        const float d = b + std::max(0.0f, t - 1.0f) * ((v - l220) + 0.4f * (v - l3k) - b);
        ms[c] += (d * d - ms[c]) * coef;
        return ms[c];
    }
};

} // namespace

void ThrustaDSP::prepare(float rate) {
    sampleRate = rate;
    for (int c = 0; c < kMaxChannels; ++c) {
        cond[c].set(kSplitHz, kRollOffHz, rate);
        dc[c].set(5.0f, rate);
        // No input conditioning: the dry path mirrors the output stage only.
        dry[c].prepare(cond[c], false, cond[c], true, rate);
        thrustLp[c].set(90.0, rate);
        thrustLp[2 + c].set(220.0, rate);
        thrustLp[4 + c].set(3000.0, rate);
    }
    detCoef = onePoleCoef(0.001, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    meterScale = {kNeedleScale18Db, kNeedleScale8Db};
    cachedAttack = -1;
    cachedRelease = -1;
    reset();
}

void ThrustaDSP::reset() {
    for (int c = 0; c < kMaxChannels; ++c) {
        cond[c].reset();
        halfband[c].reset();
        dc[c].reset();
        dry[c].reset();
    }
    for (OnePoleLP& lp : thrustLp)
        lp.reset();
    detMs.fill(0.0f);
    grDb.fill(0.0f);
    gain.fill(1.0f);
    fbSample.fill(0.0f);
    autoGain.reset();
    needle.reset();
    primed = false;
}

void ThrustaDSP::configure(int attack, int release) {
    const int a = std::clamp(attack, 0, static_cast<int>(kAttackSeconds.size()) - 1);
    const int r = std::clamp(release, 0, static_cast<int>(kReleaseSeconds.size()) - 1);
    if (a == cachedAttack && r == cachedRelease) return;
    // The attack time is the time constant itself; the release time is the fall to a tenth,
    // 2.3 time constants.
    attackCoef = onePoleCoef(std::max(kAttackSeconds[a], 0.000001f), sampleRate);
    releaseCoef = onePoleCoef(std::max(kReleaseSeconds[r] / 2.3f, 0.000001f), sampleRate);
    cachedAttack = a;
    cachedRelease = r;
}

void ThrustaDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const ThrustaParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    configure(p.attack, p.release);
    const bool feedback = p.type == 1;
    const float ratio = kRatios[std::clamp(p.ratio, 0, static_cast<int>(kRatios.size()) - 1)];
    const float slope = feedback ? std::min(14.0f, ratio - 1.0f) : 1.0f - 1.0f / ratio;
    const float kneeWidth = kKnees[std::clamp(p.knee, 0, static_cast<int>(kKnees.size()) - 1)];
    const float thrust = static_cast<float>(std::clamp(p.thrust, 0, 2));
    const float threshold = std::clamp(p.threshold, -40.0f, 0.0f);
    const float output = std::clamp(p.output, -24.0f, 24.0f);
    const float link = percentFraction(p.link);
    const float analog = percentFraction(p.analog);
    const float mix = percentFraction(p.mix);
    const bool autoOn = p.autoGain >= 0.5f;
    tube.set(kTubeDrive, kTubeAnalogFactor, analog);
    meterMode = p.meter;
    const std::array<float, kSmoothed> targets = {threshold, slope, kneeWidth, output,
                                                  mix,       link,  thrust};
    if (!primed) {
        for (int s = 0; s < kSmoothed; ++s)
            smooth[s].load(targets[s]);
        primed = true;
    }
    const float condGain = 0.5f * analog + 0.05f;
    const float needleScale = meterScale[meterMode == 2 ? 1 : 0] * kNeedlePeakToVu;

    // Chunk by chunk and stage by stage: each loop carries only its own short recurrences, so the
    // processor overlaps consecutive samples and the level and gain conversions vectorise. Every
    // state sees the same sequence of updates as in one loop over the samples.
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        // Working copies of the recursive states stay in registers inside the loops.
        std::array<ParamSmoother, kSmoothed> smoothers = smooth;
        for (int i = 0; i < len; ++i)
            for (int s = 0; s < kSmoothed; ++s)
                ctl[s][i] = smoothers[s].next(targets[s]);
        smooth = smoothers;
        // Read every input first: an output buffer may be its input buffer.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                chunkIn[c][i] = in[c][start + i];
        for (int i = 0; i < len; ++i) {
            float refPower = 0.0f;
            for (int c = 0; c < n; ++c)
                refPower = std::max(refPower, chunkIn[c][i] * chunkIn[c][i]);
            chunkRefPower[i] = refPower;
        }

        if (feedback)
            runFeedbackControl(n, len);
        else
            runFeedForwardControl(n, len);

        // Loudness-matched make-up on the reduced input against the input, then the output gain.
        LoudnessAutoGain matcher = autoGain;
        for (int i = 0; i < len; ++i) {
            float outPower = 0.0f;
            for (int c = 0; c < n; ++c)
                outPower = std::max(outPower, chunkReduced[c][i] * chunkReduced[c][i]);
            matcher.measure(outPower, chunkRefPower[i], std::sqrt(chunkRefPower[i]));
            chunkOutGain[i] = matcher.update(autoOn);
        }
        autoGain = matcher;
        for (int i = 0; i < len; ++i)
            chunkOutGain[i] = dbToGainApprox(ctl[kOutput][i] + chunkOutGain[i]);

        runAudioPaths(out, n, start, len, condGain);

        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        NeedleBallistics ballistics = needle;
        for (int i = 0; i < len; ++i) {
            float target = chunkMinGain[i];
            if (meterMode != 0) {
                float peak = 0.0f;
                for (int c = 0; c < n; ++c)
                    peak = std::max(peak, std::fabs(out[c][start + i]));
                target = peak * needleScale;
            }
            ballistics.step(target);
        }
        needle = ballistics;
    }
}

void ThrustaDSP::runFeedForwardControl(int channels, int len) {
    // Detectors of both channels, then each channel's mean square linked toward the louder one.
    Detectors det{thrustLp, detMs, detCoef};
    for (int i = 0; i < len; ++i) {
        float maxMs = 0.0f;
        for (int c = 0; c < channels; ++c)
            maxMs = std::max(maxMs, det.detect(c, chunkIn[c][i], ctl[kThrust][i]));
        const float lk = ctl[kLink][i];
        for (int c = 0; c < channels; ++c)
            chunkWork[c][i] = det.ms[c] + lk * (maxMs - det.ms[c]);
    }
    thrustLp = det.lp;
    detMs = det.ms;

    // Static curve, then the gain states' attack and release (both channels side by side), then
    // the linear gains.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            chunkWork[c][i] =
                gainTarget(chunkWork[c][i], ctl[kThreshold][i], ctl[kSlope][i], ctl[kKneeWidth][i]);
    if (channels == 2) {
        float gr0 = grDb[0], gr1 = grDb[1];
        for (int i = 0; i < len; ++i) {
            gr0 = followTarget(gr0, chunkWork[0][i], attackCoef, releaseCoef);
            gr1 = followTarget(gr1, chunkWork[1][i], attackCoef, releaseCoef);
            chunkWork[0][i] = gr0;
            chunkWork[1][i] = gr1;
        }
        grDb = {gr0, gr1};
    } else {
        float gr0 = grDb[0];
        for (int i = 0; i < len; ++i)
            chunkWork[0][i] = gr0 = followTarget(gr0, chunkWork[0][i], attackCoef, releaseCoef);
        grDb[0] = gr0;
    }
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < len; ++i) {
            chunkWork[c][i] = dbToGainApprox(chunkWork[c][i]);
            chunkReduced[c][i] = chunkWork[c][i] * chunkIn[c][i];
        }
        gain[c] = chunkWork[c][len - 1];
        fbSample[c] = chunkReduced[c][len - 1];
    }
    finishGains(channels, len);
}

void ThrustaDSP::runFeedbackControl(int channels, int len) {
    // Each sample's detector hears the previous sample's reduced signal: one loop.
    Detectors det{thrustLp, detMs, detCoef};
    std::array<float, kMaxChannels> gr = grDb, g = gain, fb = fbSample;
    if (channels == 2) {
        // Both channels written out side by side, so that their loop-carried chains (detector,
        // level, gain state, gain, reduced sample) overlap; the same operations in the same order
        // as the loop below.
        float gr0 = gr[0], gr1 = gr[1], fb0 = fb[0], fb1 = fb[1], g0 = g[0], g1 = g[1];
        for (int i = 0; i < len; ++i) {
            const float ms0 = det.detect(0, fb0, ctl[kThrust][i]);
            const float ms1 = det.detect(1, fb1, ctl[kThrust][i]);
            const float maxMs = std::max(std::max(0.0f, ms0), ms1);
            const float lk = ctl[kLink][i];
            const float th = ctl[kThreshold][i], sl = ctl[kSlope][i], kw = ctl[kKneeWidth][i];
            gr0 = followTarget(gr0, gainTarget(ms0 + lk * (maxMs - ms0), th, sl, kw), attackCoef,
                               releaseCoef);
            gr1 = followTarget(gr1, gainTarget(ms1 + lk * (maxMs - ms1), th, sl, kw), attackCoef,
                               releaseCoef);
            g0 = dbToGainApprox(gr0);
            g1 = dbToGainApprox(gr1);
            fb0 = g0 * chunkIn[0][i];
            fb1 = g1 * chunkIn[1][i];
            chunkWork[0][i] = g0;
            chunkWork[1][i] = g1;
            chunkReduced[0][i] = fb0;
            chunkReduced[1][i] = fb1;
        }
        gr = {gr0, gr1};
        g = {g0, g1};
        fb = {fb0, fb1};
    }
    for (int i = 0; i < (channels == 2 ? 0 : len); ++i) {
        float maxMs = 0.0f;
        for (int c = 0; c < channels; ++c)
            maxMs = std::max(maxMs, det.detect(c, fb[c], ctl[kThrust][i]));
        const float lk = ctl[kLink][i];
        for (int c = 0; c < channels; ++c) {
            const float target = gainTarget(det.ms[c] + lk * (maxMs - det.ms[c]),
                                            ctl[kThreshold][i], ctl[kSlope][i], ctl[kKneeWidth][i]);
            gr[c] = followTarget(gr[c], target, attackCoef, releaseCoef);
            g[c] = dbToGainApprox(gr[c]);
            fb[c] = g[c] * chunkIn[c][i];
            chunkWork[c][i] = g[c];
            chunkReduced[c][i] = fb[c];
        }
    }
    thrustLp = det.lp;
    detMs = det.ms;
    grDb = gr;
    gain = g;
    fbSample = fb;
    finishGains(channels, len);
}

void ThrustaDSP::finishGains(int channels, int len) {
    // The needle's gain-reduction target: 10^(min(0, grDb) / 20), the smallest gain as exp is
    // monotonic.
    for (int i = 0; i < len; ++i) {
        float minGain = 1.0f;
        for (int c = 0; c < channels; ++c)
            minGain = std::min(minGain, chunkWork[c][i]);
        chunkMinGain[i] = minGain;
    }
}

void ThrustaDSP::runAudioPaths(float* const* out, int channels, int start, int len,
                               float condGain) {
    using namespace lanes;
    // Lanes 0 and 1: the wet paths of channels 0 and 1 (output gain, tube stage at 2x, 5 Hz
    // blocker, output conditioning); lanes 2 and 3: their dry paths through the linear part of
    // the same network (the dry aligners, without input conditioning).
    const bool stereo = channels > 1;
    auto pick = [stereo](auto* left, auto* right) {
        return std::array{left, stereo ? right : nullptr};
    };
    auto objects = [](auto wet, auto dryPath) {
        return std::array{wet[0], wet[1], dryPath[0], dryPath[1]};
    };
    const auto halfbands =
        objects(pick(&halfband[0], &halfband[1]), pick(&dry[0].halfband, &dry[1].halfband));
    const auto blockers5 = objects(pick(&dc[0], &dc[1]), pick(&dry[0].dc, &dry[1].dc));
    const auto blockers7 =
        objects(pick(&cond[0].dc, &cond[1].dc), pick(&dry[0].post.dc, &dry[1].post.dc));
    const auto rollOffs =
        objects(pick(&cond[0].lp, &cond[1].lp), pick(&dry[0].post.lp, &dry[1].post.lp));
    const Objects<OnePoleLP> splits{&cond[0].split, stereo ? &cond[1].split : nullptr, nullptr,
                                    nullptr};
    const Mask wetLanes{-1, -1, 0, 0};
    const bool saturate = std::fabs(condGain) >= ConditioningStage::kLinearBelow;
    const bool rollOn = cond[0].lpOn;

    HalfbandLanes hb;
    DcBlockerLanes dc5, dc7;
    OnePoleLPLanes split, rollOff;
    hb.load(halfbands);
    dc5.load(blockers5, dc[0].r);
    dc7.load(blockers7, cond[0].dc.r);
    split.load(splits, cond[0].split.coef);
    rollOff.load(rollOffs, cond[0].lp.coef);

    // Stage by stage over the chunk: each loop carries only its own short recurrences, so the
    // processor overlaps consecutive samples.
    std::array<Vec, kChunk> a, b;
    for (int i = 0; i < len; ++i) {
        const float g = chunkOutGain[i];
        const Vec x{chunkReduced[0][i] * g, stereo ? chunkReduced[1][i] * g : 0.0f, chunkIn[0][i],
                    stereo ? chunkIn[1][i] : 0.0f};
        std::tie(a[i], b[i]) = hb.up(x);
    }
    for (int i = 0; i < len; ++i) {
        a[i] = select(wetLanes, lanes::tube(tube, a[i]), a[i]);
        b[i] = select(wetLanes, lanes::tube(tube, b[i]), b[i]);
    }
    for (int i = 0; i < len; ++i)
        a[i] = dc5.process(hb.down(a[i], b[i]));
    for (int i = 0; i < len; ++i)
        b[i] = split.process(a[i]);
    if (saturate)
        for (int i = 0; i < len; ++i)
            a[i] = select(wetLanes, a[i] + rationalTanh(condGain * b[i]) / condGain - b[i], a[i]);
    for (int i = 0; i < len; ++i)
        a[i] = dc7.process(a[i]);
    if (rollOn)
        for (int i = 0; i < len; ++i)
            a[i] = rollOff.process(a[i]);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            out[c][start + i] = (a[i][c] - a[i][2 + c]) * ctl[kMix][i] + a[i][2 + c];

    hb.store(halfbands);
    dc5.store(blockers5);
    dc7.store(blockers7);
    split.store(splits);
    rollOff.store(rollOffs);
}

} // namespace orv
