#include "plugins/compressors/Arcmu/ArcmuDSP.h"

#include "framework/dsp/ColourTerm.h"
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

// A control held to its parameter's range.
float inRange(arcmu::Param id, float v) {
    return clampToRange(arcmu::kParams[id], v);
}

// The reduction target of one detector level `overDb` above its threshold, through the knee law
// and no deeper than the floor.
inline float kneeTarget(float overDb, float slope, float knee) {
    return std::max(-kMaxReductionDb, kneeReductionDb(overDb, slope, knee));
}

} // namespace

void ArcmuDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (int s = 0; s < kSmoothed; ++s)
        smooth[s].set(rate, s == kSmoothAnalog ? kAnalogSmoothSeconds : ParamSmoother::kSeconds);
    msCoef = onePoleCoef(kRmsSeconds, rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    grNeedle.set(rate);
    outNeedle.set(rate);
    cachedTimes.fill(-1.0f);
    lowCut.position = -1;
    reset();
}

void ArcmuDSP::reset() {
    tail.reset();
    lowCut.reset();
    meanSquare.fill(0.0f);
    rms.fill({});
    peakEnv.fill(0.0f);
    gainDb.fill(0.0f);
    autoGain.reset();
    needle.reset();
    grNeedle.reset();
    outNeedle.reset();
    primed = false;
}

void ArcmuDSP::configure(const ArcmuParams& p) {
    using namespace arcmu;
    const std::array<float, 3> times = {inRange(kAttack, p.attackMs) * 0.001f,
                                        inRange(kReleasePeak, p.releasePeakMs) * 0.001f,
                                        inRange(kReleaseRms, p.releaseRmsMs) * 0.001f};
    if (times != cachedTimes) {
        fast.set(times[0], times[2], sampleRate);
        slow.set(kSlowAttackSeconds, kSlowReleaseFactor * times[2], sampleRate);
        peak.set(times[0], times[1], sampleRate);
        cachedTimes = times;
    }
    const int m = std::clamp(p.scLowCut, 0, static_cast<int>(kLowCutHz.size()) - 1);
    lowCut.select(m, kLowCutHz[m], sampleRate);
}

ORV_SIMD_CLONES void ArcmuDSP::process(const float* const* in, float* const* out, int channels,
                                       int frames, const ArcmuParams& p) {
    using namespace arcmu;
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    configure(p);
    const std::array<float, kSmoothed> targets = {
        inRange(kThreshold, p.threshold),
        inRange(kPeakCrest, p.peakCrest),
        1.0f - 1.0f / inRange(kRatio, p.ratio),
        inRange(kSoftKnee, p.softKnee),
        inRange(kMakeup, p.makeup),
        inRange(kMix, p.mix) / 100.0f,
        inRange(kStereoSens, p.stereoSens) / 100.0f,
        inRange(kAnalog, p.analog) / 100.0f,
    };
    meterMode = std::clamp(p.meter, 0, paramIndex(arcmu::kParams[arcmu::kMeter].maxValue));
    const bool autoOn = p.autoGain >= 0.5f;
    // The tube's drive follows ANALOG once per block, from where its smoother starts.
    tail.setAnalog(primed ? smooth[kSmoothAnalog].value : targets[kSmoothAnalog]);

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());

        runDetectors(n, len);

        // Colour by the deepest reduction, the same amount on every channel; none at ANALOG 0
        // (an amount of 0 leaves the sample as it is).
        const std::array<float, kChunk>& analog = ctl[kSmoothAnalog];
        for (int i = 0; i < len; ++i)
            chunkColour[i] = analog[i] > kAnalogOff
                                 ? colourAmount(kColourPerAnalog * analog[i], chunkGrMin[i] / -6.0f)
                                 : 0.0f;
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                chunkWet[c][i] = colourTerm(chunkWet[c][i], chunkColour[i]);

        // Loudness-matched make-up against the raw input, plus MAKEUP.
        matchCompressorLoudness(
            autoGain, chunkRefPower.data(), n, len, autoOn,
            {.wet = &chunkWet, .control = ctl[kSmoothMakeup].data(), .outGain = chunkGain.data()});

        for (int i = 0; i < len; ++i) {
            chunkCond[i] = kConditioningPerAnalog * analog[i] + kConditioningBase;
            chunkBypass[i] = analog[i] <= kAnalogOff ? 1 : 0;
        }
        CompressorChunk chunk(chunkWet, chunkGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        chunk.condGains = chunkCond.data();
        chunk.bypass = chunkBypass.data();
        finishCompressorChunk(tail, chunk);

        // Needles: the deepest gain, and the output peak on the +18 dB and +8 dB scales.
        dbToGainsApprox<8>(chunkGrMin.data(), chunkGrMin.data(), len);
        const float* first = out[0] + start;
        const float* second = out[n - 1] + start;
        for (int i = 0; i < len; ++i) {
            const float peak = std::max(std::fabs(first[i]), std::fabs(second[i]));
            chunkOut18[i] = peak * kNeedlePeakToVu * kNeedleScale18Db;
            chunkOut8[i] = peak * kNeedlePeakToVu * kNeedleScale8Db;
        }
        const std::array<const float*, 3> mainTarget{chunkGrMin.data(), chunkOut18.data(),
                                                     chunkOut8.data()};
        stepNeedles<3>({&needle, &grNeedle, &outNeedle},
                       {mainTarget[meterMode], chunkGrMin.data(), chunkOut18.data()}, len);
    }
}

ORV_SIMD_CLONES void ArcmuDSP::runDetectors(int channels, int len) {
    if (channels > 1)
        runDetectorsOf<2>(len);
    else
        runDetectorsOf<1>(len);
}

template <int N> void ArcmuDSP::runDetectorsOf(int len) {
    // Stage by stage over the chunk: only the filters, the mean squares and the envelopes carry
    // state from sample to sample, and the channels' recurrences run side by side so that their
    // chains overlap; the levels, the law and the gains vectorise.
    // The detectors of channels 0 and 1 in lanes 0 and 1, sample by sample, so that the low cut's
    // and the mean squares' recurrences overlap: the powers after the low cut, each moved from the
    // louder channel's toward its own by STEREO SENS, and their mean squares.
    const lanes::Objects<OnePoleLP> firsts{
        &lowCut.channel[0].first, N > 1 ? &lowCut.channel[1].first : nullptr, nullptr, nullptr};
    const lanes::Objects<OnePoleLP> seconds{
        &lowCut.channel[0].second, N > 1 ? &lowCut.channel[1].second : nullptr, nullptr, nullptr};
    const bool cut = lowCut.on;
    lanes::OnePoleLPLanes first, second;
    first.load(firsts, lowCut.channel[0].first.coef);
    second.load(seconds, lowCut.channel[0].second.coef);
    const float c20 = msCoef;
    Float4 ms{meanSquare[0], N > 1 ? meanSquare[1] : 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < len; ++i) {
        Float4 h{chunkIn[0][i], N > 1 ? chunkIn[N - 1][i] : 0.0f, 0.0f, 0.0f};
        if (cut) {
            const Float4 a = h - first.process(h);
            h = a - second.process(a);
        }
        const Float4 own = h * h;
        float linked = 0.0f;
        for (int c = 0; c < N; ++c)
            linked = std::max(linked, own[c]);
        const Float4 pw = linked + (own - linked) * ctl[kSmoothSens][i];
        ms += (pw - ms) * c20;
        for (int c = 0; c < N; ++c) {
            power[c][i] = pw[c];
            rmsTarget[c][i] = ms[c];
        }
    }
    if (cut) {
        first.store(firsts);
        second.store(seconds);
    }
    const std::array<float, kChunk>& thr = ctl[kSmoothThreshold];
    const std::array<float, kChunk>& slope = ctl[kSmoothSlope];
    const std::array<float, kChunk>& knee = ctl[kSmoothKnee];
    const std::array<float, kChunk>& crest = ctl[kSmoothCrest];
    for (int c = 0; c < N; ++c) {
        meanSquare[c] = ms[c];
        gainTargetsDb(rmsTarget[c].data(), thr.data(), slope.data(), knee.data(),
                      rmsTarget[c].data(), len);
        // The peak path reads the instantaneous power, so a sine reads its peak level too.
        const std::array<float, kChunk>& pw = power[c];
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            const Float8 peakDb =
                10.0f * fastmath::log10(gaincomputer::atLeast(1e-12f, loadFloat8(&pw[i])));
            storeFloat8(&peakTarget[c][i], gaincomputer::reductionTargetDb(
                                               peakDb - loadFloat8(&thr[i]) - loadFloat8(&crest[i]),
                                               loadFloat8(&slope[i]), loadFloat8(&knee[i])));
        }
        for (; i < len; ++i) {
            const float peakDb = 10.0f * log10Approx(std::max(1e-12f, pw[i]));
            peakTarget[c][i] = kneeTarget(peakDb - thr[i] - crest[i], slope[i], knee[i]);
        }
    }
    // The three envelopes of channels 0 and 1 in lanes 0 and 1 of three vectors (a mono engine's
    // lane 1 follows silence and is not stored).
    const AttackRelease f = fast, s = slow, pk = peak;
    const auto lanes = [](float first, float second) { return Float4{first, second, 0.0f, 0.0f}; };
    Float4 eFast = lanes(rms[0].fast, N > 1 ? rms[N - 1].fast : 0.0f);
    Float4 eSlow = lanes(rms[0].slow, N > 1 ? rms[N - 1].slow : 0.0f);
    Float4 ePk = lanes(peakEnv[0], N > 1 ? peakEnv[N - 1] : 0.0f);
    for (int i = 0; i < len; ++i) {
        const Float4 rmsT = lanes(rmsTarget[0][i], N > 1 ? rmsTarget[N - 1][i] : 0.0f);
        eFast = f.step(eFast, rmsT);
        eSlow = s.step(eSlow, rmsT);
        ePk = pk.step(ePk, lanes(peakTarget[0][i], N > 1 ? peakTarget[N - 1][i] : 0.0f));
        // std::min(ePk, std::min(eFast, eSlow)).
        const Float4 rmsDeepest = eSlow < eFast ? eSlow : eFast;
        const Float4 deepest = rmsDeepest < ePk ? rmsDeepest : ePk;
        for (int c = 0; c < N; ++c)
            gr[c][i] = deepest[c];
    }
    for (int c = 0; c < N; ++c) {
        rms[c] = {eFast[c], eSlow[c]};
        peakEnv[c] = ePk[c];
        gainDb[c] = gr[c][len - 1];
        dbToGainsApprox<8>(gr[c].data(), chunkWet[c].data(), len);
        for (int i = 0; i < len; ++i)
            chunkWet[c][i] *= chunkIn[c][i];
    }
    // std::min(0, std::min(gr[0][i], gr[1][i])), written on values so that it vectorises.
    for (int i = 0; i < len; ++i) {
        const float first = gr[0][i], second = gr[N - 1][i];
        const float deepest = N > 1 && second < first ? second : first;
        chunkGrMin[i] = deepest < 0.0f ? deepest : 0.0f;
    }
}

} // namespace orv
