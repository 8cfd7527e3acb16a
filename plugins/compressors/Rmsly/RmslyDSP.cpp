#include "plugins/compressors/Rmsly/RmslyDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

float inRange(rmsly::Param id, float v) {
    return clampToRange(rmsly::kParams[id], v);
}

} // namespace

float RmslyDSP::slopeFor(float compression) {
    const float r = inRange(rmsly::kCompression, compression);
    return r >= rmsly::kLimitingFrom ? 1.0f : 1.0f - 1.0f / r;
}

float RmslyDSP::attackSeconds(float depthDb, bool overEasy) {
    const float t =
        std::clamp(0.004f * std::pow(10.0f / std::max(0.5f, depthDb), 1.6f), 0.0005f, 0.04f);
    return overEasy ? std::clamp(4.0f * t, 0.003f, 0.08f) : t;
}

void RmslyDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    fastCoef = onePoleCoef(0.004, rate);
    overEasyCoef = onePoleCoef(0.012, rate);
    releaseCoef = onePoleCoef(0.15, rate);
    releaseStep = kReleaseDbPerSecond / rate;
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    inputNeedle.set(rate);
    reset();
}

void RmslyDSP::reset() {
    tail.reset();
    detMs = 0.0f;
    grDb = 0.0f;
    aboveDb = kRestAboveDb;
    autoGain.reset();
    needle.reset();
    inputNeedle.reset();
    primed = false;
}

void RmslyDSP::process(const float* const* in, float* const* out, int channels, int frames,
                       const RmslyParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    const bool overEasy = p.overEasy >= 0.5f;
    const bool autoOn = p.autoGain >= 0.5f;
    tail.setAnalog(percentFraction(p.analog));
    needleMode = p.meter == 1 ? 1 : 0;
    showInput = p.meter == 2;
    const std::array<float, kSmoothed> targets = {
        inRange(rmsly::kThreshold, p.threshold),
        slopeFor(p.compression),
        overEasy ? kOverEasyKneeDb : 0.0f,
        inRange(rmsly::kOutputGain, p.outputGain),
        percentFraction(p.mix),
    };
    const float detCoef = overEasy ? overEasyCoef : fastCoef;
    const float vuScale = kNeedleScale18Db * kNeedlePeakToVu;

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        readCompressorInput(in, start, n, len, chunkIn, chunkPower.data());

        // Linked RMS detector, then the level above the threshold and the static curve.
        float ms = detMs;
        for (int i = 0; i < len; ++i)
            chunkWork[i] = ms += (chunkPower[i] - ms) * detCoef;
        detMs = ms;
        for (int i = 0; i < len; ++i)
            chunkWork[i] = meanSquareLevelDb(chunkWork[i]) - ctl[kSmoothThreshold][i];
        aboveDb = chunkWork[len - 1];
        for (int i = 0; i < len; ++i)
            chunkWork[i] = std::max(
                kFloorDb, kneeReductionDb(chunkWork[i], ctl[kSmoothSlope][i], ctl[kSmoothKnee][i]));

        // Attack by the depth of the step, release at a constant rate (exponential with
        // OVEREASY).
        float g = grDb;
        for (int i = 0; i < len; ++i) {
            const float delta = chunkWork[i] - g;
            if (delta < 0.0f) {
                const float t = attackSeconds(-delta, overEasy);
                g += delta * -std::expm1(-1.0f / (t * sampleRate));
            } else {
                g += overEasy ? delta * releaseCoef : std::min(releaseStep, delta);
            }
            chunkWork[i] = g;
        }
        grDb = g;
        dbToGainsApprox(chunkWork.data(), chunkGain.data(), len);

        // Loudness-matched make-up on the reduced input against the input, then the output gain.
        matchCompressorLoudness(autoGain, chunkPower.data(), n, len, autoOn,
                                {.reducedBy = chunkGain.data(),
                                 .control = ctl[kSmoothOutput].data(),
                                 .scale = chunkGain.data(),
                                 .outGain = chunkOutGain.data()});

        // The main needle (gain or output peak), then the input needle.
        CompressorChunk chunk(chunkWet, chunkOutGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        chunk.source = &chunkIn;
        finishCompressorChunk(tail, chunk, {&needle, chunkGain.data(), needleMode == 1, vuScale});
        NeedleBallistics input = inputNeedle;
        for (int i = 0; i < len; ++i)
            input.step(std::sqrt(chunkPower[i]) * vuScale);
        inputNeedle = input;
    }
}

} // namespace orv
