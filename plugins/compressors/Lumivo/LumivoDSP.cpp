/*
 * Turns audio into compressed audio in chunks of at most kChunk frames, so the member buffers
 * bound the work whatever the host's block size. process() derives the block's targets, then per
 * chunk smooths the controls, saturates the input, detects one linked level and passes chunkWork
 * through gainTargetsDb(), runCell() and the conversion to linear gain, each stage overwriting the
 * last. The state in the members carries over from chunk to chunk and call to call. prepare() must
 * run before process(), since it sets the coefficients and ends in reset().
 */
#include "plugins/compressors/Lumivo/LumivoDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace orv {

void LumivoDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    detCoef = onePoleCoef(kDetectorSeconds, rate);
    fastStage.set(kFastAttackSeconds, kFastReleaseSeconds, rate);
    // Only the attack from this call lasts: runCell() works on a copy and derives its release anew
    // for each sample.
    slowStage.set(kSlowAttackSeconds, kSlowReleaseEmpty, rate);
    memoryFill = onePoleCoef(kMemoryFillSeconds, rate);
    memoryEmpty = onePoleCoef(kMemoryEmptySeconds, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    meterScale = {kNeedleScale18Db, kNeedleScale8Db};
    // No in-range time is negative, so -1 makes the next configure() compute coefficients for the
    // new rate even when neither time has moved.
    cachedAttack = -1.0f;
    cachedRelease = -1.0f;
    reset();
}

void LumivoDSP::reset() {
    tail.reset();
    detMs = 0.0f;
    fast = slow = manualDb = memory = grDb = 0.0f;
    autoGain.reset();
    needle.reset();
    primed = false;
}

// Clamps both times and converts attack from milliseconds to seconds, so 30 ms is stored as 0.03.
// The exact float comparison is enough here, because equal inputs give equal products; the rate is
// not part of the key, which is why prepare() has to invalidate it.
void LumivoDSP::configure(float attackMs, float releaseSeconds) {
    const float maxAttack = 0.001f * lumivo::kParams[lumivo::kAttack].maxValue;
    const float maxRelease = lumivo::kParams[lumivo::kRelease].maxValue;
    const float tA = std::min(0.001f * lumivo::inRange(lumivo::kAttack, attackMs), maxAttack);
    const float tR = std::min(lumivo::inRange(lumivo::kRelease, releaseSeconds), maxRelease);
    if (tA == cachedAttack && tR == cachedRelease) return;
    manualStage.set(tA, tR, sampleRate);
    cachedAttack = tA;
    cachedRelease = tR;
}

void LumivoDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const LumivoParams& p) {
    const int n = std::min(channels, kMaxChannels);
    // With nothing to do, this returns before any state changes, so a pending primed = false still
    // applies to the next real block.
    if (n <= 0 || frames <= 0) return;

    configure(p.attack, p.release);
    const int mode = std::clamp(p.timing, static_cast<int>(lumivo::kFixed),
                                static_cast<int>(lumivo::kFixedManual));
    // Share of the overshoot that is taken away: ratio 2 gives 0.5, ratio 4 gives 0.75 and ratio
    // 10 gives 0.9.
    const float slope = 1.0f - 1.0f / lumivo::inRange(lumivo::kRatio, p.ratio);
    const float threshold = lumivo::inRange(lumivo::kThreshold, p.threshold);
    const float gain = lumivo::inRange(lumivo::kGain, p.gain);
    const float mix = percentFraction(p.mix);
    const float analog = percentFraction(p.analog);
    const bool autoOn = p.autoGain >= 0.5f;
    tail.setAnalog(analog);
    meterMode = p.meter;
    // The entries must follow the order of the Smoothed enum, because ctl is indexed by it. The
    // last one is the saturation amount: an analog of 0.5 gives 0.5 * 0.5 + 0.06 = 0.31, and it
    // stays above zero at ANALOG 0.
    const std::array<float, kSmoothed> targets = {threshold, slope, gain, mix,
                                                  0.5f * analog + 0.06f};
    const float needleScale = meterScale[meterMode == 2 ? 1 : 0] * kNeedlePeakToVu;

    // Chunk by chunk and stage by stage; every state sees the same sequence of updates as in one
    // loop over the samples.
    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        std::array<float, kChunk> refPower;
        readCompressorInput(in, start, n, len, chunkIn, refPower.data());

        // Saturating input stage, then the linked detector and the knee's target.
        for (int c = 0; c < n; ++c) {
            // The stage runs on a local copy that is stored back after the loop; without the store
            // its state would restart from the old value at each chunk.
            ConditioningStage stage = tail.input[c];
            for (int i = 0; i < len; ++i)
                chunkSat[c][i] = stage.process(chunkIn[c][i], ctl[kSmoothSat][i]);
            tail.input[c] = stage;
        }
        float ms = detMs;
        for (int i = 0; i < len; ++i) {
            float power = 0.0f;
            // The louder channel drives the detector, so both channels get the same gain. Samples
            // of 0.5 and -0.2 give a power of 0.25.
            for (int c = 0; c < n; ++c)
                power = std::max(power, chunkSat[c][i] * chunkSat[c][i]);
            ms += (power - ms) * detCoef;
            chunkWork[i] = ms;
        }
        detMs = ms;
        // Replaces the mean squares by gain targets in dB, 0 or negative, in the same buffer.
        gainTargetsDb(chunkWork.data(), ctl[kSmoothThreshold].data(), ctl[kSmoothSlope].data(),
                      kKneeDb, chunkWork.data(), len);

        // The cell works in dB, so it has to run before the conversion to linear gain.
        runCell(mode, len);
        dbToGainsApprox(chunkWork.data(), chunkWork.data(), len);

        // Loudness-matched make-up on the reduced signal against the raw input, then GAIN.
        matchCompressorLoudness(autoGain, refPower.data(), n, len, autoOn,
                                {.wet = &chunkSat,
                                 .wetGain = chunkWork.data(),
                                 .control = ctl[kSmoothGain].data(),
                                 .scale = chunkWork.data(),
                                 .outGain = chunkOutGain.data()});

        // In Compression the needle shows the gain: it rests at 1 (0 dB).
        CompressorChunk chunk(chunkSat, chunkOutGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        // The tail gets the same smoothed amount that drove the input stage in this chunk.
        chunk.condGains = ctl[kSmoothSat].data();
        finishCompressorChunk(tail, chunk,
                              {&needle, chunkWork.data(), meterMode != 0, needleScale});
    }
}

// Follows the dB targets in chunkWork sample by sample and overwrites them with the gain change of
// the chosen mode. A stage that sits idle resumes from its old value when its mode returns.
void LumivoDSP::runCell(int mode, int len) {
    // The memory moves in every mode; stages the mode does not use keep their values.
    const float rate = sampleRate;
    const float span = kSlowReleaseFull - kSlowReleaseEmpty;
    float f = fast, l = slow, x = manualDb, m = memory, g = grDb;
    AttackRelease slowNow = slowStage;
    for (int i = 0; i < len; ++i) {
        const float t = chunkWork[i];
        // A target of -6 dB asks for a half-full memory (-6 / -12 = 0.5); -12 dB or deeper asks
        // for a full one.
        const float fill = std::clamp(t / -kMemoryFullDb, 0.0f, 1.0f);
        m += (fill - m) * (fill > m ? memoryFill : memoryEmpty);
        // One-pole step for the current 90 % time, taken as a plain quotient instead of an
        // exponential per sample. A memory of 0.5 gives 0.4 + 2.6 * 0.5 = 1.7 s.
        slowNow.release =
            AttackRelease::kReleaseTimeConstants / ((kSlowReleaseEmpty + span * m) * rate);
        if (mode == lumivo::kFixed) {
            f = fastStage.step(f, t);
            l = slowNow.step(l, t);
            // The min lets the slow stage deepen the reduction but not lessen it. With f = -2 and
            // l = -8 the blend is -4.4 dB and wins; with f = -10 and l = -5 it is -8 dB, so f
            // keeps -10.
            g = std::min((1.0f - kSlowShare) * f + kSlowShare * l, f);
        } else {
            x = manualStage.step(x, t);
            g = x;
            if (mode == lumivo::kFixedManual) {
                l = slowNow.step(l, t);
                // Same blend as in Fixed, with the manual stage in place of the fast one.
                g = std::min((1.0f - kSlowShare) * x + kSlowShare * l, x);
            }
        }
        chunkWork[i] = g;
    }
    fast = f;
    slow = l;
    manualDb = x;
    memory = m;
    grDb = g;
}

} // namespace orv
