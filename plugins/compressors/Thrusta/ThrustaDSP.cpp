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
// with a quadratic knee of width `knee` dB centred on the threshold.
float computeGain(float over, float slope, float knee) {
    if (knee > 0.0f) {
        if (2.0f * over < -knee) return 0.0f;
        if (2.0f * over > knee) return -slope * over;
        const float q = over + 0.5f * knee;
        return -slope * q * q / (2.0f * knee);
    }
    return over > 0.0f ? -slope * over : 0.0f;
}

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

        for (int s = 0; s < kSmoothed; ++s)
            for (int i = 0; i < len; ++i)
                ctl[s][i] = smooth[s].next(targets[s]);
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
        for (int i = 0; i < len; ++i) {
            float outPower = 0.0f;
            for (int c = 0; c < n; ++c)
                outPower = std::max(outPower, chunkReduced[c][i] * chunkReduced[c][i]);
            autoGain.measure(outPower, chunkRefPower[i], std::sqrt(chunkRefPower[i]));
            chunkOutGain[i] = autoGain.update(autoOn);
        }
        for (int i = 0; i < len; ++i)
            chunkOutGain[i] = dbToGainApprox(ctl[kOutput][i] + chunkOutGain[i]);

        runAudioPaths(out, n, start, len, condGain);

        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        for (int i = 0; i < len; ++i) {
            float target = chunkMinGain[i];
            if (meterMode != 0) {
                float peak = 0.0f;
                for (int c = 0; c < n; ++c)
                    peak = std::max(peak, std::fabs(out[c][start + i]));
                target = peak * needleScale;
            }
            needle.step(target);
        }
    }
}

float ThrustaDSP::detect(int c, float v, float t) {
    // THRUST moves from a flat detector (t = 0) through halved lows below 90 Hz (t = 1) to the
    // band above 220 Hz plus 0.4 times the band above 3 kHz (t = 2).
    const float l90 = thrustLp[c].process(v);
    const float l220 = thrustLp[2 + c].process(v);
    const float l3k = thrustLp[4 + c].process(v);
    const float b = v - 0.5f * std::min(1.0f, t) * l90;
    const float d = b + std::max(0.0f, t - 1.0f) * ((v - l220) + 0.4f * (v - l3k) - b);
    detMs[c] += (d * d - detMs[c]) * detCoef;
    return detMs[c];
}

float ThrustaDSP::gainTarget(float ms, int i) const {
    // Twice the mean square: a sine reads its peak level.
    const float level = 10.0f * log10Approx(std::max(1e-12f, 2.0f * ms));
    return std::max(-40.0f,
                    computeGain(level - ctl[kThreshold][i], ctl[kSlope][i], ctl[kKneeWidth][i]));
}

void ThrustaDSP::runFeedForwardControl(int channels, int len) {
    // Detectors of both channels, then each channel's level linked toward the louder one.
    for (int i = 0; i < len; ++i) {
        float maxMs = 0.0f;
        for (int c = 0; c < channels; ++c)
            maxMs = std::max(maxMs, detect(c, chunkIn[c][i], ctl[kThrust][i]));
        const float lk = ctl[kLink][i];
        for (int c = 0; c < channels; ++c)
            chunkWork[c][i] = detMs[c] + lk * (maxMs - detMs[c]);
    }
    // Static curve, then the gain state's attack and release, then the linear gains.
    const std::array<float, 2> coefs = {releaseCoef, attackCoef};
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < len; ++i)
            chunkWork[c][i] = gainTarget(chunkWork[c][i], i);
        float gr = grDb[c];
        for (int i = 0; i < len; ++i) {
            const float target = chunkWork[c][i];
            gr += (target - gr) * coefs[gr > target];
            chunkWork[c][i] = gr;
        }
        grDb[c] = gr;
        for (int i = 0; i < len; ++i) {
            const float g = dbToGainApprox(chunkWork[c][i]);
            chunkWork[c][i] = g;
            chunkReduced[c][i] = g * chunkIn[c][i];
        }
        gain[c] = chunkWork[c][len - 1];
        fbSample[c] = chunkReduced[c][len - 1];
    }
    finishGains(channels, len);
}

void ThrustaDSP::runFeedbackControl(int channels, int len) {
    // Each sample's detector hears the previous sample's reduced signal: one loop.
    const std::array<float, 2> coefs = {releaseCoef, attackCoef};
    for (int i = 0; i < len; ++i) {
        float maxMs = 0.0f;
        for (int c = 0; c < channels; ++c)
            maxMs = std::max(maxMs, detect(c, fbSample[c], ctl[kThrust][i]));
        const float lk = ctl[kLink][i];
        for (int c = 0; c < channels; ++c) {
            const float target = gainTarget(detMs[c] + lk * (maxMs - detMs[c]), i);
            grDb[c] += (target - grDb[c]) * coefs[grDb[c] > target];
            gain[c] = dbToGainApprox(grDb[c]);
            chunkWork[c][i] = gain[c];
            fbSample[c] = gain[c] * chunkIn[c][i];
            chunkReduced[c][i] = fbSample[c];
        }
    }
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
