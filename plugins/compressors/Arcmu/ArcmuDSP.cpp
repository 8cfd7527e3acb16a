#include "plugins/compressors/Arcmu/ArcmuDSP.h"

#include "framework/dsp/ColourTerm.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"
#include "framework/dsp/InputGuard.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// A control held to its parameter's range.
float inRange(arcmu::Param id, float v) {
    return clampToRange(arcmu::kParams[id], v);
}

// The needle scales of the METER positions: gain (unused), Output +4 and Output +10.
constexpr std::array<float, 3> kMeterScale = {0.0f, kNeedleScale18Db, kNeedleScale8Db};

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

void ArcmuDSP::process(const float* const* in, float* const* out, int channels, int frames,
                       const ArcmuParams& p) {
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
    meterMode = std::clamp(p.meter, 0, static_cast<int>(kMeterScale.size()) - 1);
    const bool autoOn = p.autoGain >= 0.5f;
    // The tube's drive follows ANALOG once per block, from where its smoother starts.
    tail.setAnalog(primed ? smooth[kSmoothAnalog].value : targets[kSmoothAnalog]);

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        smoothChunk(smooth, targets, primed, ctl, len);
        // Read every input first: an output buffer may be its input buffer.
        for (int c = 0; c < n; ++c)
            guardInput(in[c] + start, chunkIn[c].data(), len);

        runDetectors(n, len);

        // Colour by the deepest reduction, the same amount on every channel; none at ANALOG 0.
        const std::array<float, kChunk>& analog = ctl[kSmoothAnalog];
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                if (analog[i] > kAnalogOff)
                    chunkWet[c][i] =
                        colourTerm(chunkWet[c][i], colourAmount(kColourPerAnalog * analog[i],
                                                                chunkGrMin[i] / -6.0f));

        // Loudness-matched make-up against the raw input, plus MAKEUP.
        LoudnessAutoGain matcher = autoGain;
        for (int i = 0; i < len; ++i) {
            float outPower = 0.0f;
            for (int c = 0; c < n; ++c)
                outPower = std::max(outPower, chunkWet[c][i] * chunkWet[c][i]);
            matcher.measure(outPower, chunkRefPower[i], std::sqrt(chunkRefPower[i]));
            const float gain = dbToGainApprox(ctl[kSmoothMakeup][i] + matcher.update(autoOn));
            for (int c = 0; c < n; ++c)
                chunkWet[c][i] *= gain;
        }
        autoGain = matcher;

        for (int i = 0; i < len; ++i) {
            chunkCond[i] = kConditioningPerAnalog * analog[i] + kConditioningBase;
            chunkBypass[i] = analog[i] <= kAnalogOff ? 1 : 0;
        }
        const std::array<const float*, kMaxChannels> wet{chunkWet[0].data(), chunkWet[1].data()};
        const std::array<const float*, kMaxChannels> dryIn{chunkIn[0].data(), chunkIn[1].data()};
        const std::array<float*, kMaxChannels> dest{out[0] + start,
                                                    n > 1 ? out[1] + start : nullptr};
        tail.process(wet.data(), dryIn.data(), ctl[kSmoothMix].data(), dest.data(), n, len,
                     chunkCond.data(), chunkBypass.data());

        // Needles: the deepest gain, or the output peak on the +18 dB or +8 dB scale.
        for (int i = 0; i < len; ++i)
            chunkGrMin[i] = dbToGainApprox(chunkGrMin[i]);
        stepNeedle(needle, chunkGrMin.data(), dest.data(), n, len, meterMode != 0,
                   kMeterScale[meterMode] * kNeedlePeakToVu);
        stepNeedle(grNeedle, chunkGrMin.data(), dest.data(), n, len, false, 0.0f);
        stepNeedle(outNeedle, chunkGrMin.data(), dest.data(), n, len, true,
                   kNeedleScale18Db * kNeedlePeakToVu);
    }
}

void ArcmuDSP::runDetectors(int channels, int len) {
    const int n = channels;
    const AttackRelease f = fast, s = slow, pk = peak;
    const float c20 = msCoef;
    std::array<float, kMaxChannels> ms = meanSquare, ePk = peakEnv, gr = gainDb;
    std::array<RmsEnvelope, kMaxChannels> env = rms;
    for (int i = 0; i < len; ++i) {
        const float thr = ctl[kSmoothThreshold][i];
        const float crest = ctl[kSmoothCrest][i];
        const float slope = ctl[kSmoothSlope][i];
        const float knee = ctl[kSmoothKnee][i];
        const float sens = ctl[kSmoothSens][i];
        // Detector powers after the low cut; the linked one is the louder channel's.
        std::array<float, kMaxChannels> q{};
        float linked = 0.0f, refPower = 0.0f;
        for (int c = 0; c < n; ++c) {
            const float x = chunkIn[c][i];
            const float h = lowCut.process(c, x);
            q[c] = h * h;
            linked = std::max(linked, q[c]);
            refPower = std::max(refPower, x * x);
        }
        float grMin = 0.0f;
        for (int c = 0; c < n; ++c) {
            const float pw = linked + (q[c] - linked) * sens;
            ms[c] += (pw - ms[c]) * c20;
            const float tR = gainTargetDb(ms[c], thr, slope, knee);
            env[c].fast = f.step(env[c].fast, tR);
            env[c].slow = s.step(env[c].slow, tR);
            // The peak path reads the instantaneous power, so a sine reads its peak level too.
            const float peakDb = 10.0f * log10Approx(std::max(1e-12f, pw));
            ePk[c] = pk.step(ePk[c], kneeTarget(peakDb - thr - crest, slope, knee));
            gr[c] = std::min(ePk[c], std::min(env[c].fast, env[c].slow));
            grMin = std::min(grMin, gr[c]);
            chunkWet[c][i] = chunkIn[c][i] * dbToGainApprox(gr[c]);
        }
        chunkGrMin[i] = grMin;
        chunkRefPower[i] = refPower;
    }
    meanSquare = ms;
    peakEnv = ePk;
    gainDb = gr;
    rms = env;
}

} // namespace orv
