/*
 * Limits audio by its linked peak level, chunk by chunk. process() picks a RATIO row, smooths its
 * values along with the knobs, and reuses chunkWork in turn for input gain, peak, target and final
 * gain, so the order of the loops matters. Only grDb, the tail, the smoothers, the make-up and the
 * needle carry signal state between chunks; prepare() must come first to set their coefficients.
 */
#include "plugins/compressors/Pinchar/PincharDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

float inRange(pinchar::Param id, float v) {
    return clampToRange(pinchar::kParams[id], v);
}

} // namespace

// The follower is not set here: process() derives its coefficients from sampleRate on each call.
void PincharDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    reset();
}

void PincharDSP::reset() {
    tail.reset();
    // This is also the follower's memory, as step() gets the previous gain change passed in.
    grDb = 0.0f;
    autoGain.reset();
    needle.reset();
    primed = false;
}

void PincharDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const PincharParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    // Clamping keeps the table index valid: a negative position selects the first row and one too
    // high selects ALL.
    const int row = std::clamp(p.ratio, 0, pinchar::kAllRow);
    const bool all = row == pinchar::kAllRow;
    const Row& r = kRows[row];
    // Ratio 4 gives 0.75 and ratio 20 gives 0.95. ALL exceeds 1, so above the knee 10 dB of
    // overshoot is cut by 11.2 dB and the output falls as the input rises.
    const float slope = all ? kAllSlope : 1.0f - 1.0f / r.ratio;
    const float analog = percentFraction(p.analog);
    // An analog of 0.5 gives 0.12 * 0.5 + 0.03 = 0.09, doubled to 0.18 in ALL.
    const float h2 = (all ? kAllHarmonicFactor : 1.0f) * (0.12f * analog + 0.03f);
    follower.set(pinchar::attackSeconds(p.attack),
                 (all ? kAllReleaseFactor : 1.0f) * pinchar::releaseSeconds(p.release), sampleRate);
    const bool autoOn = p.autoGain >= 0.5f;
    tail.setAnalog(analog);
    meterMode = p.meter;
    // The order must match the Smoothed enum. The row's threshold, slope and knee are smoothed
    // too, so a RATIO change glides instead of jumping.
    const std::array<float, kSmoothed> targets = {
        inRange(pinchar::kInput, p.input),
        inRange(pinchar::kOutput, p.output),
        percentFraction(p.mix),
        r.threshold,
        slope,
        r.knee,
        0.45f * analog + 0.1f,
    };
    const float needleScale =
        (meterMode == 2 ? kNeedleScale10Db : kNeedleScale18Db) * kNeedlePeakToVu;

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        // Reads the input before INPUT is applied, so the loudness reference and the dry path stay
        // at the raw level.
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());

        // INPUT into the saturating input stage, then the linked peak.
        dbToGainsApprox(ctl[kSmoothInput].data(), chunkWork.data(), len);
        for (int c = 0; c < n; ++c) {
            ConditioningStage stage = tail.input[c];
            for (int i = 0; i < len; ++i)
                chunkWet[c][i] = stage.process(chunkIn[c][i] * chunkWork[i], ctl[kSmoothCond][i]);
            tail.input[c] = stage;
        }
        // The input gains in chunkWork can be overwritten only now that both channels have used
        // them.
        for (int i = 0; i < len; ++i) {
            float peak = 0.0f;
            for (int c = 0; c < n; ++c)
                peak = std::max(peak, std::fabs(chunkWet[c][i]));
            chunkWork[i] = peak;
        }

        // Static curve on the peak level, the follower, then the linear gain.
        for (int i = 0; i < len; ++i) {
            // The floor keeps silence away from log(0); it corresponds to -180 dB.
            const float level = 20.0f * log10Approx(std::max(1e-9f, chunkWork[i]));
            // For the 4:1 row, a level of -10 dB lies 12 dB over the -22 dB threshold, giving -9
            // dB. The max caps the depth at kMaxReductionDb.
            chunkWork[i] = std::max(-kMaxReductionDb,
                                    kneeReductionDb(level - ctl[kSmoothThreshold][i],
                                                    ctl[kSmoothSlope][i], ctl[kSmoothKnee][i]));
        }
        float g = grDb;
        for (int i = 0; i < len; ++i)
            chunkWork[i] = g = follower.step(g, chunkWork[i]);
        // Stored while still in dB, before the buffer becomes linear gain.
        grDb = g;
        dbToGainsApprox(chunkWork.data(), chunkWork.data(), len);
        // The harmonic vanishes at gain 1 and grows with reduction. A sample of 0.8 at gain 0.5
        // and h2 0.09 becomes 0.4 + 2 * 0.5 * 0.09 * 0.16 = 0.4144.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                chunkWet[c][i] = gainElement(chunkWork[i] * chunkWet[c][i], chunkWork[i], h2);

        // Loudness-matched make-up against the raw input (it also takes back INPUT), then the
        // output gain.
        matchCompressorLoudness(autoGain, chunkRefPower.data(), n, len, autoOn,
                                {.wet = &chunkWet,
                                 .control = ctl[kSmoothOutput].data(),
                                 .outGain = chunkOutGain.data()});

        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        CompressorChunk chunk(chunkWet, chunkOutGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        chunk.condGains = ctl[kSmoothCond].data();
        // METER at 0 shows the gain in chunkWork; the other positions select the output reading
        // scaled by needleScale.
        finishCompressorChunk(tail, chunk,
                              {&needle, chunkWork.data(), meterMode != 0, needleScale});
    }
}

} // namespace orv
