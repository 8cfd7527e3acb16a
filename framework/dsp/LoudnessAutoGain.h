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
    friend class LoudnessMatchSteps;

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

namespace loudness_detail {

inline constexpr int kGroup = 4;

// The make-up's side of a chunk form, four samples at a time: where a sample took a fresh level
// difference the matcher's difference becomes it, then the slew's target and the slew, with the
// operations of update().
struct MakeupSlew {
    float diffDb;
    float makeupDb;
    float slewPole;
    bool autoOn;

    MakeupSlew(const LoudnessAutoGain& m, bool on)
        : diffDb(m.diffDb), makeupDb(m.makeupDb), slewPole(m.slewPole), autoOn(on) {}

    // The slew's targets for a group's level differences (read where fresh).
    [[gnu::always_inline]] Float4 targets(Float4 diff, unsigned fresh) {
        Float4 carried = diff;
        if (fresh != (1u << kGroup) - 1)
            for (int j = 0; j < kGroup; ++j)
                carried[j] = diffDb = (fresh >> j) & 1u ? diff[j] : diffDb;
        diffDb = carried[kGroup - 1];
        constexpr float lo = -LoudnessAutoGain::kMaxMakeupDb, hi = LoudnessAutoGain::kMaxMakeupDb;
        // std::clamp's comparisons, lane by lane.
        const Float4 v = -carried;
        const Float4 clamped = v < lo ? Float4{} + lo : (hi < v ? Float4{} + hi : v);
        return autoOn ? clamped : Float4{};
    }

    // The slew over the first `count` samples of a group, into out.
    [[gnu::always_inline]] void slew(Float4 target, int count, float* out) {
        float v = makeupDb;
#pragma GCC unroll 4
        for (int j = 0; j < kGroup; ++j)
            if (j < count) out[j] = v = (v - target[j]) * slewPole + target[j];
        makeupDb = v;
    }

    // One step of the slew toward target, into out. The value is held in its register as it
    // is: the optimiser would otherwise work a block's outputs out a second time from values it
    // gathers through memory, and put that on the slew's chain.
    [[gnu::always_inline]] void step(float target, float* out) {
        float v = (makeupDb - target) * slewPole + target;
#if defined(__x86_64__)
        __asm__("" : "+x"(v));
#endif
        *out = makeupDb = v;
    }

    void storeTo(LoudnessAutoGain& m) const {
        m.diffDb = diffDb;
        m.makeupDb = makeupDb;
    }
};

} // namespace loudness_detail

// measure() then update() in three steps, for a loop that runs them beside recurrences of its
// own: average() runs the gate and the averages on one sample and says what it gives for the
// sample's place in a block, targets() turns a block's places into the slew's targets (the
// ratios' log10 eight at a time), and step() slews the make-up one sample. Averaging one block
// beside the slew of the one before lets the two recurrences overlap, and the slew never waits
// on the divisions and logarithms. The same results as the per-sample calls. The states live
// here from construction to store().
class LoudnessMatchSteps {
public:
    static constexpr int kMaxBlock = 32;
    static_assert(kMaxBlock <= sizeof(unsigned) * 8, "a block's places are bits of one unsigned");

    LoudnessMatchSteps(const LoudnessAutoGain& from, bool autoOn)
        : m(from), slew(from, autoOn),
          coef(Double2{} + static_cast<double>(from.avgCoef)), avg{from.avgOut, from.avgRef} {}

    // The gate and the averages as measure() runs them on one sample; true where it takes a new
    // ratio, whose two sides go to `num` and `den` (1 and 1 where none is taken).
    [[gnu::always_inline]] bool average(float outputPower, float referencePower,
                                        float gateAmplitude, double& num, double& den) {
        bool took = false;
        if (m.openGate(gateAmplitude)) {
            const Double2 x{outputPower, referencePower};
            avg += coef * (x - avg);
            took = avg[0] > 1e-12 && avg[1] > 1e-12;
        }
        const Double2 place = took ? avg : Double2{1.0, 1.0};
        num = place[0];
        den = place[1];
        return took;
    }

    // The slew's targets of a block's first `count` places (at most kMaxBlock; `num` and `den`
    // hold count rounded up to eight), bit j of `fresh` set where place j took a new ratio.
    [[gnu::always_inline]] void targets(const double* num, const double* den, unsigned fresh,
                                        float* target, int count) {
        using loudness_detail::kGroup;
        const unsigned taken = count < kMaxBlock ? fresh & ((1u << count) - 1u) : fresh;
        auto ratios = [&](int q) __attribute__((always_inline)) {
            Double4 n, d;
            __builtin_memcpy(&n, num + q, sizeof n);
            __builtin_memcpy(&d, den + q, sizeof d);
            return __builtin_convertvector(n / d, Float4);
        };
        for (int q = 0; q < count; q += 2 * kGroup) {
            const Float4 lo = ratios(q), hi = ratios(q + kGroup);
            const Float8 diff =
                10.0f * fastmath::log10(__builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7));
            storeFloat4(target + q, slew.targets(__builtin_shufflevector(diff, diff, 0, 1, 2, 3),
                                                 (taken >> q) & 0xFu));
            storeFloat4(target + q + kGroup,
                        slew.targets(__builtin_shufflevector(diff, diff, 4, 5, 6, 7),
                                     (taken >> (q + kGroup)) & 0xFu));
        }
    }

    // One step of the slew toward target, into out.
    [[gnu::always_inline]] void step(float target, float* out) { slew.step(target, out); }

    // The states back into `to`.
    [[gnu::always_inline]] void store(LoudnessAutoGain& to) {
        m.avgOut = avg[0];
        m.avgRef = avg[1];
        slew.storeTo(m);
        to = m;
    }

private:
    LoudnessAutoGain m; // in registers inside a caller's loop
    loudness_detail::MakeupSlew slew;
    Double2 coef;
    Double2 avg;
};

} // namespace orv
