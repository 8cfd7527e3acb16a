/*
 * Runs the bus compressor in short chunks: smooth the controls, copy the input, detect the louder
 * channel's power, turn it into a gain curve, match loudness, then hand over to the shared tail
 * for colour and mixing. One buffer, chunkGain, carries mean squares, then decibels, then linear
 * gains, so the stages cannot be reordered. Detector, gain states and needle carry over between
 * chunks and blocks. Call prepare first, since it sets the rate-dependent coefficients.
 */
#include "plugins/compressors/Gluebar/GluebarDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace orv {

void GluebarDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    detCoef = onePoleCoef(kDetectorSeconds, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    meterScale = {kNeedleScale18Db, kNeedleScale8Db};
    // No clamped position equals -1, so the next configure call recomputes the coefficients for
    // the new rate even if the controls have not moved.
    cachedAttack = -1;
    cachedRelease = -1;
    sidechainHp.position = -1;
    reset();
}

void GluebarDSP::reset() {
    tail.reset();
    sidechainHp.reset();
    detMs = 0.0f;
    grFast = 0.0f;
    grSlow = 0.0f;
    grDb = 0.0f;
    autoGain.reset();
    needle.reset();
    primed = false;
}

void GluebarDSP::configure(int attack, int release, int scHpf) {
    const int a = std::clamp(attack, 0, static_cast<int>(kAttackSeconds.size()) - 1);
    // The upper limit is one past the last entry of kReleaseSeconds. Position 4 means Auto and
    // takes the branch below, which never indexes that table; position 9 would also clamp to 4.
    const int r = std::clamp(release, 0, kAutoRelease);
    const int s = std::clamp(scHpf, 0, static_cast<int>(kScHpfHz.size()) - 1);
    if (a != cachedAttack || r != cachedRelease) {
        if (r == kAutoRelease) {
            fast.set(kAttackSeconds[a], kAutoFastReleaseSeconds, sampleRate);
            slow.set(kAutoSlowAttackSeconds, kAutoSlowReleaseSeconds, sampleRate);
        } else {
            fast.set(kAttackSeconds[a], kReleaseSeconds[r], sampleRate);
            // With this huge attack time the slow state stays at 0 dB, so the minimum taken in
            // process follows the fast state alone.
            slow.set(kIdleSlowAttackSeconds, kReleaseSeconds[r], sampleRate);
        }
        cachedAttack = a;
        cachedRelease = r;
    }
    sidechainHp.select(s, kScHpfHz[s], sampleRate);
}

void GluebarDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const GluebarParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    configure(p.attack, p.release, p.scHpf);
    const float ratio = kRatios[std::clamp(p.ratio, 0, static_cast<int>(kRatios.size()) - 1)];
    // Must follow the order of the Smoothed enum. The slope is the share of the overshoot that is
    // removed: 4:1 gives 1 - 1/4 = 0.75, so 8 dB over the threshold, beyond the knee, asks for 6
    // dB of reduction.
    const std::array<float, kSmoothed> targets = {
        clampToRange(gluebar::kParams[gluebar::kThreshold], p.threshold),
        1.0f - 1.0f / ratio,
        clampToRange(gluebar::kParams[gluebar::kMakeup], p.makeup),
        percentFraction(p.mix),
    };
    tail.setAnalog(percentFraction(p.analog));
    const bool autoOn = p.autoGain >= 0.5f;
    meterMode = p.meter;
    const float needleScale = meterScale[meterMode == 2 ? 1 : 0] * kNeedlePeakToVu;

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());

        // One detector for both channels, fed by the louder one.
        float ms = detMs;
        for (int i = 0; i < len; ++i) {
            float detPower = 0.0f;
            for (int c = 0; c < n; ++c) {
                const float d = sidechainHp.process(c, chunkIn[c][i]);
                // Squaring drops the sign, so samples of 0.5 and -0.8 give 0.25 and 0.64, and 0.64
                // drives both channels.
                detPower = std::max(detPower, d * d);
            }
            ms += (detPower - ms) * detCoef;
            chunkGain[i] = ms;
        }
        detMs = ms;
        // Level through the knee, then the two gain states, then the linear gain. Stage by stage,
        // so that the conversions vectorise.
        gainTargetsDb(chunkGain.data(), ctl[kSmoothThreshold].data(), ctl[kSmoothSlope].data(),
                      kKneeDb, chunkGain.data(), len);
        float gf = grFast, gs = grSlow;
        for (int i = 0; i < len; ++i) {
            gf = fast.step(gf, chunkGain[i]);
            gs = slow.step(gs, chunkGain[i]);
            // Gains are in dB and at most 0, so the minimum is the deeper reduction. With fast at
            // -2 and slow at -5, -5 applies: after a long loud passage the slow state holds the
            // gain down while the fast one recovers.
            chunkGain[i] = std::min(gf, gs);
        }
        grFast = gf;
        grSlow = gs;
        grDb = std::min(gf, gs);
        dbToGainsApprox(chunkGain.data(), chunkGain.data(), len);
        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        if (meterMode == 0) {
            // Has to run before the loudness match, which writes its result into chunkGain and
            // would add make-up to the reduction reading. The local copy must be stored back, or
            // the needle would lose its movement.
            NeedleBallistics ballistics = needle;
            for (int i = 0; i < len; ++i)
                ballistics.step(chunkGain[i]);
            needle = ballistics;
        }
        // Loudness-matched make-up of the reduced input against the input, then the output gain.
        matchCompressorLoudness(autoGain, chunkRefPower.data(), n, len, autoOn,
                                {.reducedBy = chunkGain.data(),
                                 .control = ctl[kSmoothMakeup].data(),
                                 .scale = chunkGain.data(),
                                 .outGain = chunkGain.data()});

        // In the output modes the needle follows the output peak.
        CompressorChunk chunk(chunkWet, chunkGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        chunk.source = &chunkIn;
        // In mode 0 the needle has already been stepped above, so a null pointer keeps the output
        // from moving it a second time.
        finishCompressorChunk(tail, chunk,
                              {meterMode != 0 ? &needle : nullptr, nullptr, true, needleScale});
    }
}

} // namespace orv
