#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace orv {

// Loudness-matched make-up gain: keeps an engine's output as loud as its reference (usually its
// input) by slow power averages of both, gated by the reference level, and a slewed make-up in dB.
// One per engine, shared by all channels; what feeds the powers is the engine's choice.
struct LoudnessAutoGain {
    static constexpr double kCompressorAverageSeconds = 1.2;
    static constexpr double kSpaceAverageSeconds = 3.0;
    static constexpr double kGateReleaseSeconds = 0.3;
    static constexpr double kSlewSeconds = 0.08;
    // About -50 dBFS: quieter reference material does not move the match.
    static constexpr float kGateOpen = 0.00316f;
    static constexpr float kMaxMakeupDb = 40.0f;
    static constexpr float kGrWeight = 1.034f;

    float avgCoef = 0.0f;
    float gateRelease = 0.0f;
    float gate = 0.0f;
    float diffDb = 0.0f;
    float weight = kGrWeight;
    double avgOut = 0.0;
    double avgRef = 0.0;
    // Gain-reduction-weighted feed: running means of grDb * P and of P (single precision).
    float avgWeightedDb = 0.0f;
    float avgWeight = 0.0f;
    float makeupDb = 0.0f;
    float slewPole = 0.0f;

    // Coefficients for an engine running the matcher at rate with averaging time constant
    // averageSeconds. States are left alone: reset() clears them.
    void set(double rate, double averageSeconds);
    void reset();

    // One measuring step: the output and reference powers and the amplitude that opens the gate.
    void measure(float outputPower, float referencePower, float gateAmplitude) {
        // The inline log10 keeps this per-sample step free of a library call; its error (about
        // 1e-6 relative) is far below what a make-up gain can show.
        if (average(outputPower, referencePower, gateAmplitude) && averagesReadable())
            diffDb = 10.0f * log10Approx(static_cast<float>(avgOut / avgRef));
    }

    // The gain-reduction-weighted feed, once per sample in place of measure(): the mean gain
    // change in dB, weighted by the output power P = referencePower * gain^2, times `weight`
    // becomes the level difference that update() takes back. The gate opens on the reference
    // amplitude as in measure().
    void measureWeighted(float referencePower, float gain) {
        if (!openGate(std::sqrt(referencePower))) return;
        const float power = referencePower * gain * gain;
        const float grDb = 20.0f * log10Approx(std::max(1e-9f, gain));
        avgWeightedDb += avgCoef * (grDb * power - avgWeightedDb);
        avgWeight += avgCoef * (power - avgWeight);
        if (avgWeight > 1e-12f) diffDb = weight * (avgWeightedDb / avgWeight);
    }

    // measureWeighted() then update() for each of `len` samples, the make-up after sample i in
    // makeupDbOut[i]; the same results as the per-sample calls. The gate's roots, the output
    // powers, the gains' dB and the level differences' divisions run over a whole span, out of
    // the averages' and the slew's loops.
    void measureWeightedChunk(const float* referencePower, const float* gain, int len, bool autoOn,
                              float* makeupDbOut);

    // measure() then update() for each of `len` samples, the make-up after sample i in
    // makeupDbOut[i]; the same results as the per-sample calls. The level difference's log10
    // runs over the whole span, out of the averages' and the slew's loops.
    void measureChunk(const float* outputPower, const float* referencePower,
                      const float* gateAmplitude, int len, bool autoOn, float* makeupDbOut);

    // Slews the make-up toward the measured difference (or toward 0 dB while auto gain is off)
    // and returns it in dB.
    float update(bool autoOn) {
        const float target = autoOn ? std::clamp(-diffDb, -kMaxMakeupDb, kMaxMakeupDb) : 0.0f;
        makeupDb = (makeupDb - target) * slewPole + target;
        return makeupDb;
    }

private:
    // The gate's peak-hold and release on `amplitude`; true while it is open.
    bool openGate(float amplitude) {
        // Both values formed, then one picked: no branch on the signal.
        const float released = amplitude + (gate - amplitude) * gateRelease;
        gate = amplitude > gate ? amplitude : released;
        return gate > kGateOpen;
    }

    // The gate, then (while it is open) the output and reference power averages; true when the
    // averages moved.
    bool average(float outputPower, float referencePower, float gateAmplitude) {
        if (!openGate(gateAmplitude)) return false;
        avgOut += avgCoef * (outputPower - avgOut);
        avgRef += avgCoef * (referencePower - avgRef);
        return true;
    }

    // Both averages are above the floor where their ratio is read.
    bool averagesReadable() const { return avgOut > 1e-12 && avgRef > 1e-12; }
};

} // namespace orv
