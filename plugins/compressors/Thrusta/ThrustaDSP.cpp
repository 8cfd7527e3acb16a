#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr float kDbToNeper = std::numbers::ln10_v<float> / 20.0f;

float dbToGain(float db) {
    return std::exp(db * kDbToNeper);
}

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

    // Chunk by chunk: first the control path of both channels sample by sample, then each
    // channel's audio path on its own (its filter chains overlap from sample to sample), then the
    // needle. Every state sees the same operations in the same order as in a single loop.
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        for (int i = 0; i < len; ++i) {
            const float thr = smooth[kThreshold].next(threshold);
            const float sl = smooth[kSlope].next(slope);
            const float w = smooth[kKneeWidth].next(kneeWidth);
            const float outDb = smooth[kOutput].next(output);
            chunkMix[i] = smooth[kMix].next(mix);
            const float lk = smooth[kLink].next(link);
            const float t = smooth[kThrust].next(thrust);

            // Read every input first: an output buffer may be its input buffer.
            for (int c = 0; c < n; ++c)
                chunkIn[c][i] = in[c][start + i];

            // Detector: THRUST moves from flat (t = 0) through halved lows below 90 Hz (t = 1)
            // to the band above 220 Hz plus 0.4 times the band above 3 kHz (t = 2).
            float maxMs = 0.0f;
            float refPower = 0.0f;
            for (int c = 0; c < n; ++c) {
                const float x = chunkIn[c][i];
                const float v = feedback ? fbSample[c] : x;
                const float l90 = thrustLp[c].process(v);
                const float l220 = thrustLp[2 + c].process(v);
                const float l3k = thrustLp[4 + c].process(v);
                const float b = v - 0.5f * std::min(1.0f, t) * l90;
                const float d = b + std::max(0.0f, t - 1.0f) * ((v - l220) + 0.4f * (v - l3k) - b);
                detMs[c] += (d * d - detMs[c]) * detCoef;
                maxMs = std::max(maxMs, detMs[c]);
                refPower = std::max(refPower, x * x);
            }

            // Gain computer, linked toward the louder channel.
            float minGain = 1.0f; // 10^(min(0, grDb) / 20), as exp is monotonic
            float outPower = 0.0f;
            for (int c = 0; c < n; ++c) {
                const float ms = detMs[c] + lk * (maxMs - detMs[c]);
                // Twice the mean square: a sine reads its peak level.
                const float level = 10.0f * std::log10(std::max(1e-12f, 2.0f * ms));
                const float target = std::max(-40.0f, computeGain(level - thr, sl, w));
                const float coef = grDb[c] > target ? attackCoef : releaseCoef;
                grDb[c] += (target - grDb[c]) * coef;
                gain[c] = dbToGain(grDb[c]);
                minGain = std::min(minGain, gain[c]);
                const float reduced = gain[c] * chunkIn[c][i];
                chunkReduced[c][i] = reduced;
                fbSample[c] = reduced;
                outPower = std::max(outPower, reduced * reduced);
            }
            chunkMinGain[i] = minGain;

            autoGain.measure(outPower, refPower, std::sqrt(refPower));
            const float makeup = autoGain.update(autoOn);
            chunkOutGain[i] = dbToGain(outDb + makeup);
        }

        // Wet path (output gain, tube stage at 2x, DC blocker, output conditioning) and the
        // phase-aligned dry path, blended by MIX.
        for (int c = 0; c < n; ++c) {
            float* const y = out[c] + start;
            for (int i = 0; i < len; ++i) {
                const auto [s0, s1] = halfband[c].up(chunkReduced[c][i] * chunkOutGain[i]);
                float wet = halfband[c].down(tube.process(s0), tube.process(s1));
                wet = cond[c].process(dc[c].process(wet), condGain);
                const float aligned = dry[c].tick(chunkIn[c][i]);
                y[i] = (wet - aligned) * chunkMix[i] + aligned;
            }
        }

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

} // namespace orv
