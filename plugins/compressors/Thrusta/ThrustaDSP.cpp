#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// A continuous control held to its parameter's range.
float inRange(thrusta::Param id, float v) {
    return std::clamp(v, thrusta::kParams[id].minValue, thrusta::kParams[id].maxValue);
}

// The last position of an indexed control.
int maxIndex(thrusta::Param id) {
    return paramIndex(thrusta::kParams[id].maxValue);
}

// Working copy of the detectors' states for one chunk.
struct Detectors {
    std::array<OnePoleLP, 6> lp; // 90 Hz, 220 Hz, 3 kHz; channel 0 then 1 each
    std::array<float, 2> ms;
    float coef;

    // THRUST t moves from a flat detector (t = 0) through halved lows below 90 Hz (t = 1) to the
    // band above 220 Hz plus 0.4 times the band above 3 kHz (t = 2): the lows are taken off at
    // lowCut = 0.5 min(1, t) and the band mixed in at band = max(0, t - 1).
    float detect(int c, float v, float lowCut, float band) {
        const float l90 = lp[c].process(v);
        const float l220 = lp[2 + c].process(v);
        const float l3k = lp[4 + c].process(v);
        const float b = v - lowCut * l90;
        const float d = b + band * ((v - l220) + 0.4f * (v - l3k) - b);
        ms[c] += (d * d - ms[c]) * coef;
        return ms[c];
    }
};

// Detectors::detect for both channels at once, with the same operations on every lane: the
// 90 Hz and 220 Hz low-passes of both channels in one vector, the 3 kHz ones in the first two
// lanes of another, and the mean squares of channels 0 and 1 in lanes 0 and 1.
struct StereoDetectors {
    lanes::OnePoleLPLanesOf<Float4> lowMid, high;
    Float4 ms;
    float coef;

    explicit StereoDetectors(const Detectors& d)
        : lowMid{{d.lp[0].state, d.lp[1].state, d.lp[2].state, d.lp[3].state},
                 {d.lp[0].coef, d.lp[1].coef, d.lp[2].coef, d.lp[3].coef}},
          high{{d.lp[4].state, d.lp[5].state, 0.0f, 0.0f},
               {d.lp[4].coef, d.lp[5].coef, 0.0f, 0.0f}},
          ms{d.ms[0], d.ms[1], 0.0f, 0.0f}, coef(d.coef) {}

    void store(Detectors& d) const {
        for (int c = 0; c < 2; ++c) {
            d.lp[c].state = lowMid.state[c];
            d.lp[2 + c].state = lowMid.state[2 + c];
            d.lp[4 + c].state = high.state[c];
            d.ms[c] = ms[c];
        }
    }

    // The mean squares after samples x0 and x1 (lanes 0 and 1).
    Float4 detect(float x0, float x1, float lowCut, float band) {
        const Float4 v = {x0, x1, x0, x1};
        const Float4 l90l220 = lowMid.process(v);
        const Float4 l3k = high.process(v);
        const Float4 l220 = __builtin_shufflevector(l90l220, l90l220, 2, 3, 2, 3);
        const Float4 b = v - lowCut * l90l220;
        const Float4 d = b + band * ((v - l220) + 0.4f * (v - l3k) - b);
        ms += (d * d - ms) * coef;
        return ms;
    }
};

// std::max(std::max(0.0f, ms[0]), ms[1]) in every lane.
Float4 louderOfTwo(Float4 ms) {
    const Float4 floored = 0.0f < ms ? ms : 0.0f;
    const Float4 first = __builtin_shufflevector(floored, floored, 0, 0, 0, 0);
    const Float4 second = __builtin_shufflevector(ms, ms, 1, 1, 1, 1);
    return first < second ? second : first;
}

} // namespace

void ThrustaDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (int c = 0; c < kMaxChannels; ++c) {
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
    tail.reset();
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
    follower.set(kAttackSeconds[a], kReleaseSeconds[r], sampleRate);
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
    const float thrust = static_cast<float>(std::clamp(p.thrust, 0, maxIndex(thrusta::kThrust)));
    const float threshold = inRange(thrusta::kThreshold, p.threshold);
    const float output = inRange(thrusta::kOutput, p.output);
    const float link = percentFraction(p.link);
    const float analog = percentFraction(p.analog);
    const float mix = percentFraction(p.mix);
    const bool autoOn = p.autoGain >= 0.5f;
    tail.setAnalog(analog);
    meterMode = p.meter;
    const std::array<float, kSmoothed> targets = {threshold, slope, kneeWidth, output,
                                                  mix,       link,  thrust};
    const float condGain = 0.5f * analog + 0.05f;
    const float needleScale = meterScale[meterMode == 2 ? 1 : 0] * kNeedlePeakToVu;

    // Chunk by chunk and stage by stage: each loop carries only its own short recurrences, so the
    // processor overlaps consecutive samples and the level and gain conversions vectorise. Every
    // state sees the same sequence of updates as in one loop over the samples.
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len);
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());
        for (int i = 0; i < len; ++i) {
            thrustLowCut[i] = 0.5f * std::min(1.0f, ctl[kSmoothThrust][i]);
            thrustBand[i] = std::max(0.0f, ctl[kSmoothThrust][i] - 1.0f);
        }

        if (feedback)
            runFeedbackControl(n, len);
        else
            runFeedForwardControl(n, len);

        // Loudness-matched make-up on the reduced input against the input, then the output gain.
        matchCompressorLoudness(autoGain, chunkRefPower.data(), n, len, autoOn,
                                {.wet = &chunkReduced,
                                 .control = ctl[kSmoothOutput].data(),
                                 .outGain = chunkOutGain.data()});

        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        CompressorChunk chunk(chunkReduced, chunkOutGain.data(), chunkIn, ctl[kSmoothMix].data(),
                              out, start, n, len);
        chunk.condGain = condGain;
        finishCompressorChunk(tail, chunk,
                              {&needle, chunkMinGain.data(), meterMode != 0, needleScale});
    }
}

// Both control stages are bound by their recurrences' chains of dependent operations; fused
// multiply-adds shorten them where the processor has them.
ORV_FMA_CLONES void ThrustaDSP::runFeedForwardControl(int channels, int len) {
    // Detectors of both channels, then each channel's mean square linked toward the louder one.
    Detectors det{thrustLp, detMs, detCoef};
    // Both channels side by side in vector lanes, the same operations in the same order as the
    // loop below.
    if (channels == 2) {
        StereoDetectors pair(det);
        for (int i = 0; i < len; ++i) {
            const Float4 ms =
                pair.detect(chunkIn[0][i], chunkIn[1][i], thrustLowCut[i], thrustBand[i]);
            const Float4 linked = ms + ctl[kSmoothLink][i] * (louderOfTwo(ms) - ms);
            chunkWork[0][i] = linked[0];
            chunkWork[1][i] = linked[1];
        }
        pair.store(det);
    } else {
        for (int i = 0; i < len; ++i) {
            float maxMs = 0.0f;
            for (int c = 0; c < channels; ++c)
                maxMs =
                    std::max(maxMs, det.detect(c, chunkIn[c][i], thrustLowCut[i], thrustBand[i]));
            const float lk = ctl[kSmoothLink][i];
            for (int c = 0; c < channels; ++c)
                chunkWork[c][i] = det.ms[c] + lk * (maxMs - det.ms[c]);
        }
    }
    thrustLp = det.lp;
    detMs = det.ms;

    // Static curve, then the gain states' attack and release (both channels side by side), then
    // the linear gains.
    for (int c = 0; c < channels; ++c)
        gainTargetsDb(chunkWork[c].data(), ctl[kSmoothThreshold].data(), ctl[kSmoothSlope].data(),
                      ctl[kSmoothKneeWidth].data(), chunkWork[c].data(), len);
    if (channels == 2) {
        float gr0 = grDb[0], gr1 = grDb[1];
        for (int i = 0; i < len; ++i) {
            gr0 = follower.step(gr0, chunkWork[0][i]);
            gr1 = follower.step(gr1, chunkWork[1][i]);
            chunkWork[0][i] = gr0;
            chunkWork[1][i] = gr1;
        }
        grDb = {gr0, gr1};
    } else {
        float gr0 = grDb[0];
        for (int i = 0; i < len; ++i)
            chunkWork[0][i] = gr0 = follower.step(gr0, chunkWork[0][i]);
        grDb[0] = gr0;
    }
    for (int c = 0; c < channels; ++c) {
        dbToGainsApprox(chunkWork[c].data(), chunkWork[c].data(), len);
        for (int i = 0; i < len; ++i)
            chunkReduced[c][i] = chunkWork[c][i] * chunkIn[c][i];
        gain[c] = chunkWork[c][len - 1];
        fbSample[c] = chunkReduced[c][len - 1];
    }
    finishGains(channels, len);
}

ORV_FMA_CLONES void ThrustaDSP::runFeedbackControl(int channels, int len) {
    // Each sample's detector hears the previous sample's reduced signal: one loop.
    Detectors det{thrustLp, detMs, detCoef};
    std::array<float, kMaxChannels> gr = grDb, g = gain, fb = fbSample;
    if (channels == 2) {
        // Both channels written out side by side, so that their loop-carried chains (detector,
        // level, gain state, gain, reduced sample) overlap; the same operations in the same order
        // as the loop below.
        float gr0 = gr[0], gr1 = gr[1], fb0 = fb[0], fb1 = fb[1], g0 = g[0], g1 = g[1];
        Detectors pair = det; // indexed by constants only, so its states stay in registers
        for (int i = 0; i < len; ++i) {
            const float ms0 = pair.detect(0, fb0, thrustLowCut[i], thrustBand[i]);
            const float ms1 = pair.detect(1, fb1, thrustLowCut[i], thrustBand[i]);
            const float maxMs = std::max(std::max(0.0f, ms0), ms1);
            const float lk = ctl[kSmoothLink][i];
            const float th = ctl[kSmoothThreshold][i], sl = ctl[kSmoothSlope][i],
                        kw = ctl[kSmoothKneeWidth][i];
            gr0 = follower.step(gr0, gainTargetDb(ms0 + lk * (maxMs - ms0), th, sl, kw));
            gr1 = follower.step(gr1, gainTargetDb(ms1 + lk * (maxMs - ms1), th, sl, kw));
            g0 = dbToGainApprox(gr0);
            g1 = dbToGainApprox(gr1);
            fb0 = g0 * chunkIn[0][i];
            fb1 = g1 * chunkIn[1][i];
            chunkWork[0][i] = g0;
            chunkWork[1][i] = g1;
            chunkReduced[0][i] = fb0;
            chunkReduced[1][i] = fb1;
        }
        det = pair;
        gr = {gr0, gr1};
        g = {g0, g1};
        fb = {fb0, fb1};
    } else {
        for (int i = 0; i < len; ++i) {
            float maxMs = 0.0f;
            for (int c = 0; c < channels; ++c)
                maxMs = std::max(maxMs, det.detect(c, fb[c], thrustLowCut[i], thrustBand[i]));
            const float lk = ctl[kSmoothLink][i];
            for (int c = 0; c < channels; ++c) {
                const float target =
                    gainTargetDb(det.ms[c] + lk * (maxMs - det.ms[c]), ctl[kSmoothThreshold][i],
                                 ctl[kSmoothSlope][i], ctl[kSmoothKneeWidth][i]);
                gr[c] = follower.step(gr[c], target);
                g[c] = dbToGainApprox(gr[c]);
                fb[c] = g[c] * chunkIn[c][i];
                chunkWork[c][i] = g[c];
                chunkReduced[c][i] = fb[c];
            }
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

} // namespace orv
