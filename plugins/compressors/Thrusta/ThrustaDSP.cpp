#include "plugins/compressors/Thrusta/ThrustaDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/compressors/Thrusta/ThrustaGainLanes.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// A continuous control held to its parameter's range; NaN takes the parameter's default, as the
// unit's base does with a host's non-finite write, so that the levels and thresholds the feedback
// loop's knee lanes see stay finite.
float inRange(thrusta::Param id, float v) {
    const ParamDef& param = thrusta::kParams[id];
    return clampToRange(param, std::isnan(v) ? param.defaultValue : v);
}

// The last position of an indexed control.
int maxIndex(thrusta::Param id) {
    return paramIndex(thrusta::kParams[id].maxValue);
}

// The detector input's weights for THRUST t, per sample of a chunk. t moves from a flat detector
// (t = 0) through halved lows below 90 Hz (t = 1) to the band above 220 Hz plus 0.4 times the band
// above 3 kHz (t = 2): with the lows taken off at lowCut = 0.5 min(1, t) and the band mixed in at
// band = max(0, t - 1), a detector hears
//     d = b + band ((v - l220) + 0.4 (v - l3k) - b),   b = v - lowCut l90.
// A low-pass's output is l = G v + (1 - G) s from its state s before the sample, so d is one
// weighted sum, d = w[0] v - (w[1] s90 + w[2] s220 + w[3] s3k): a feedback detector's input
// reaches its mean square through one multiply-add instead of through the low-passes.
using DetectorWeights = ThrustaDSP::DetectorWeights;
using ChannelChunks = CompressorChunk::Channels;

void detectorWeights(const float* thrust, const std::array<OnePoleLP, 6>& lp, DetectorWeights& w,
                     int len) {
    const float g90 = lp[0].coef, g220 = lp[2].coef, g3k = lp[4].coef;
    for (int i = 0; i < len; ++i) {
        const float band = std::max(0.0f, thrust[i] - 1.0f);
        const float lows = (1.0f - band) * 0.5f * std::min(1.0f, thrust[i]);
        w[0][i] = 1.0f + 0.4f * band - lows * g90 - band * g220 - 0.4f * band * g3k;
        w[1][i] = lows * (1.0f - g90);
        w[2][i] = band * (1.0f - g220);
        w[3][i] = 0.4f * band * (1.0f - g3k);
    }
}

using thrustalanes::channelLanes;

// The detectors of channels 0 and 1 in lanes 0 and 1 (a mono engine's lane 1 hears silence and is
// not stored): the three THRUST low-passes and the mean square, the same operations on every lane.
struct Detectors {
    std::array<lanes::OnePoleLPLanes, 3> lp; // 90 Hz, 220 Hz, 3 kHz
    Float4 ms;
    float coef;

    // From the engine's low-passes (90 Hz, 220 Hz, 3 kHz; channel 0 then 1 each) and mean squares.
    Detectors(const std::array<OnePoleLP, 6>& filters, const std::array<float, 2>& meanSquare,
              float c, int channels)
        : ms(channelLanes(meanSquare[0], meanSquare[1], channels)), coef(c) {
        for (int k = 0; k < 3; ++k)
            lp[k] = {channelLanes(filters[2 * k].state, filters[2 * k + 1].state, channels),
                     filters[2 * k].coef};
    }

    void store(std::array<OnePoleLP, 6>& filters, std::array<float, 2>& meanSquare,
               int channels) const {
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < 3; ++k)
                filters[2 * k + c].state = lp[k].state[c];
            meanSquare[c] = ms[c];
        }
    }

    // The mean squares after the detectors hear v (lanes 0 and 1), with sample i's weights.
    Float4 detect(Float4 v, const DetectorWeights& w, int i) {
        const Float4 d =
            v * w[0][i] - (w[1][i] * lp[0].state + w[2][i] * lp[1].state + w[3][i] * lp[2].state);
        for (lanes::OnePoleLPLanes& f : lp)
            f.process(v);
        ms += (d * d - ms) * coef;
        return ms;
    }

    // detect() on sample i of `in`, each channel's mean square into `out`.
    template <int Channels>
    [[gnu::always_inline]] void detectInto(const ChannelChunks& in, const DetectorWeights& w,
                                           ChannelChunks& out, int i) {
        const Float4 m = detect(channelLanes(in[0][i], in[Channels - 1][i], Channels), w, i);
        for (int c = 0; c < Channels; ++c)
            out[c][i] = m[c];
    }
};

// std::max(std::max(0.0f, first), second), on a float or on every lane of a vector.
template <class T> [[gnu::always_inline]] inline T louderOf(T first, T second) {
    const T floored = 0.0f < first ? first : 0.0f;
    return floored < second ? second : floored;
}

// louderOf(ms[0], ms[1]) in lanes 0 and 1, from the detectors' mean squares: those are finite and
// never below +0 (each a running mean of squares), so the floor at 0 changes nothing and the larger
// of the two, taken in either order, is the same value. One shuffle and one integer maximum: a
// feedback loop waits for both.
Float4 louderOfTwo(Float4 ms) {
    return gaincomputer::maxOfNonNegative(ms, __builtin_shufflevector(ms, ms, 1, 0, 3, 2));
}

// A mean square `ms` moved toward the louder channel's `louder` by LINK `link` (a fraction). The
// louder one's product comes first, so that a build with fused multiply-adds fuses it: the louder
// mean square is the one a feedback loop waits for.
template <class T, class L> [[gnu::always_inline]] inline T linkedTo(T ms, T louder, L link) {
    return link * louder + ms * (1.0f - link);
}

// Each channel's mean square (lanes 0 and 1) moved toward the louder one's.
Float4 linked(Float4 ms, float link) {
    return linkedTo(ms, louderOfTwo(ms), link);
}

// linked() over a span, eight samples at a time: each channel's mean squares in place (ms0 and
// ms1), the same operations per value. A mono engine's second channel is silence (ms1 unused).
template <int Channels>
[[gnu::always_inline]] inline void linkSpan(float* ms0, float* ms1, const float* link, int len) {
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        const Float8 first = loadFloat8(ms0 + i);
        const Float8 second = Channels == 2 ? loadFloat8(ms1 + i) : Float8{};
        const Float8 louder = louderOf(first, second);
        const Float8 l = loadFloat8(link + i);
        storeFloat8(ms0 + i, linkedTo(first, louder, l));
        if (Channels == 2) storeFloat8(ms1 + i, linkedTo(second, louder, l));
    }
    for (; i < len; ++i) {
        const float first = ms0[i];
        const float second = Channels == 2 ? ms1[i] : 0.0f;
        const float louder = louderOf(first, second);
        ms0[i] = linkedTo(first, louder, link[i]);
        if (Channels == 2) ms1[i] = linkedTo(second, louder, link[i]);
    }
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
    weightsLen = 0; // the low-passes' coefficients changed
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
    // state follows the same recurrences as in one loop over the samples.
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());
        // A THRUST at rest keeps the weights worked out for an earlier chunk.
        const float* t = ctl[kSmoothThrust].data();
        if (!(len <= weightsLen && allEqual(t, len, weightsThrust))) {
            detectorWeights(t, thrustLp, detWeights, len);
            const bool still = allEqual(t, len, t[0]);
            weightsThrust = t[0];
            weightsLen = still ? len : 0;
        }

        // A gain-reduction needle steps in the feedback loop.
        const bool needleInLoop = feedback && meterMode == 0;
        if (feedback)
            runFeedbackControl(n, len, needleInLoop);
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
        finishCompressorChunk(
            tail, chunk,
            {needleInLoop ? nullptr : &needle, chunkMinGain.data(), meterMode != 0, needleScale});
    }
}

template <int Channels> [[gnu::always_inline]] inline void ThrustaDSP::feedForwardControl(int len) {
    // Detectors of both channels sample by sample (only their recurrences), each channel's mean
    // square linked toward the louder one's, the static curve, then the gain states' attack and
    // release (both channels side by side). The chunk runs in blocks: the detectors of one block
    // share a loop with the gain states of the block before, so the processor overlaps the two
    // recurrences; the link and the curve run over each block at once. The attack or release
    // choice is a select in every lane, not a branch the processor would mispredict whenever the
    // gain state crosses its target.
    constexpr int kBlock = 32; // a multiple of the curve's and the link's eight lanes
    Detectors det(thrustLp, detMs, detCoef, Channels);
    Float4 gr = channelLanes(grDb[0], grDb[1], Channels);
    auto follow = [&](int i) __attribute__((always_inline)) {
        gr = follower.step(gr, channelLanes(chunkWork[0][i], chunkWork[Channels - 1][i], Channels));
        for (int c = 0; c < Channels; ++c)
            chunkWork[c][i] = gr[c];
    };
    auto curve = [&](int at, int n) {
        linkSpan<Channels>(&chunkWork[0][at], &chunkWork[1][at], &ctl[kSmoothLink][at], n);
        for (int c = 0; c < Channels; ++c)
            gainTargetsDb(chunkWork[c].data() + at, ctl[kSmoothThreshold].data() + at,
                          ctl[kSmoothSlope].data() + at, ctl[kSmoothKneeWidth].data() + at,
                          chunkWork[c].data() + at, n);
    };
    const int first = std::min(kBlock, len);
    for (int i = 0; i < first; ++i)
        det.detectInto<Channels>(chunkIn, detWeights, chunkWork, i);
    curve(0, first);
    for (int at = 0; at < len; at += kBlock) {
        const int n = std::min(kBlock, len - at);
        const int next = at + kBlock;
        const int ahead = std::clamp(len - next, 0, kBlock); // never more than n
        for (int j = 0; j < ahead; ++j) {
            det.detectInto<Channels>(chunkIn, detWeights, chunkWork, next + j);
            follow(at + j);
        }
        for (int j = ahead; j < n; ++j)
            follow(at + j);
        if (ahead > 0) curve(next, ahead);
    }
    det.store(thrustLp, detMs, Channels);
    for (int c = 0; c < Channels; ++c)
        grDb[c] = gr[c];
    for (int c = 0; c < Channels; ++c) {
        dbToGainsApprox<8>(chunkWork[c].data(), chunkWork[c].data(), len);
        for (int i = 0; i < len; ++i)
            chunkReduced[c][i] = chunkWork[c][i] * chunkIn[c][i];
        gain[c] = chunkWork[c][len - 1];
        fbSample[c] = chunkReduced[c][len - 1];
    }
    finishGains(Channels, len);
}

// Both control stages are bound by their recurrences' chains of dependent operations; fused
// multiply-adds shorten them where the processor has them.
ORV_FMA_CLONES void ThrustaDSP::runFeedForwardControl(int channels, int len) {
    if (channels == 2)
        feedForwardControl<2>(len);
    else
        feedForwardControl<1>(len);
}

// Each sample's detectors hear the previous sample's reduced signal: one loop, whose speed is set
// by the chain of dependent operations from a reduced sample through the detector, the level, the
// gain state and the gain to the next reduced sample. Both channels' detectors, levels, gain
// states and gains run in vector lanes, so that the reduced samples come out as the detectors'
// next input and neither channel's steps wait behind the other's. The knee's choices are
// branches, which the processor predicts instead of waiting for them: one vector for both channels
// where they sit below or inside the knee, or both above it, each channel's own otherwise. The
// attack or release choice is a select, made beside the subtraction it scales, so the chain does
// not wait for it.
//
// The smallest gain of each sample, and with `Needle` the gain-reduction needle's steps toward it,
// are worked out in the loop too: their short chains run beside the long one.
template <int Channels, bool Needle>
[[gnu::always_inline]] inline void ThrustaDSP::feedbackLoop(int len) {
    Detectors det(thrustLp, detMs, detCoef, Channels);
    Float4 gr = channelLanes(grDb[0], grDb[1], Channels);
    Float4 g = channelLanes(gain[0], gain[1], Channels);
    Float4 fb = channelLanes(fbSample[0], fbSample[1], Channels);
    thrustalanes::DbToGainLanesNearUnity toGain;
    NeedleRun needleRun(needle);
    float* kneeFactor = chunkWork[0].data();
    gaincomputer::kneeFactors(ctl[kSmoothSlope].data(), ctl[kSmoothKneeWidth].data(), kneeFactor,
                              len);
    const bool kneeFloors =
        thrustalanes::kneeReachesFloor(ctl[kSmoothKneeWidth].data(), kneeFactor, len);
    for (int i = 0; i < len; ++i) {
        const Float4 ms = det.detect(fb, detWeights, i);
        // The linked mean squares are sums of products of mean squares and fractions in [0, 1].
        // The level, read from a mean square's bits, is finite whatever they hold, and so is the
        // threshold (inRange), as the knee's lanes ask.
        const Float4 over =
            gaincomputer::nonNegativeMeanSquareLevelDb(linked(ms, ctl[kSmoothLink][i])) -
            ctl[kSmoothThreshold][i];
        const Float4 target = thrustalanes::kneeReductions<Channels>(
            over, ctl[kSmoothSlope][i], ctl[kSmoothKneeWidth][i], kneeFactor[i], kneeFloors);
        gr = follower.step(gr, target);
        const PowerScaled<Float4> reduction = toGain(gr);
        g = reduction.value();
        fb = reduction.times(channelLanes(chunkIn[0][i], chunkIn[Channels - 1][i], Channels));
        for (int c = 0; c < Channels; ++c)
            chunkReduced[c][i] = fb[c];
        // The gains are positive and finite, so their smallest is the same value in any order.
        const Float4 low =
            Channels == 2 ? fastmath::lessOr(g, __builtin_shufflevector(g, g, 1, 0, 3, 2)) : g;
        const float lowest = std::min(1.0f, low[0]);
        chunkMinGain[i] = lowest;
        if (Needle) needleRun.take(i, lowest);
    }
    if (Needle) needleRun.finish(needle, len);
    det.store(thrustLp, detMs, Channels);
    for (int c = 0; c < Channels; ++c) {
        grDb[c] = gr[c];
        gain[c] = g[c];
        fbSample[c] = fb[c];
    }
}

ORV_FMA_CLONES void ThrustaDSP::runFeedbackControl(int channels, int len, bool withNeedle) {
    if (channels == 2) {
        if (withNeedle)
            feedbackLoop<2, true>(len);
        else
            feedbackLoop<2, false>(len);
    } else if (withNeedle) {
        feedbackLoop<1, true>(len);
    } else {
        feedbackLoop<1, false>(len);
    }
}

void ThrustaDSP::finishGains(int channels, int len) {
    // The needle's gain-reduction target: 10^(min(0, grDb) / 20), the smallest gain as exp is
    // monotonic.
    std::fill_n(chunkMinGain.begin(), len, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            chunkMinGain[i] = std::min(chunkMinGain[i], chunkWork[c][i]);
}

} // namespace orv
