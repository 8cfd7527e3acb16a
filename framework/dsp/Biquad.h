#pragma once

namespace orv {

// Analog second-order prototype H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0), s in rad/s.
// a2 must be non-zero and a0 positive.
struct Analog2 {
    double b2 = 0.0;
    double b1 = 0.0;
    double b0 = 0.0;
    double a2 = 0.0;
    double a1 = 0.0;
    double a0 = 0.0;
};

// One sample of a second-order section in transposed direct form II, on a double or on the lanes
// of a double vector (each lane its own section): returns the output before any rounding and steps
// the states. Biquad::process and the sections in lanes take this one step, so a lane gives the
// bits of a single section run alone in code built alike: where the compiler fuses products and
// sums (a build for processors with fused multiply-adds), the rounding differs from a plain build.
template <class V>
[[gnu::always_inline]] inline V sectionStep(const V& b0, const V& b1, const V& b2, const V& a1,
                                            const V& a2, V& s1, V& s2, const V& x) {
    const V y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// The same step with the state's sum taken before the feedback product: where products and sums
// are fused, each state is one fused operation on the output, so the recursion's path through y
// is one operation shorter. Its bits are its own, not sectionStep's.
template <class V>
[[gnu::always_inline]] inline V sectionStepSumFirst(const V& b0, const V& b1, const V& b2,
                                                    const V& a1, const V& a2, V& s1, V& s2,
                                                    const V& x) {
    const V y = b0 * x + s1;
    s1 = (b1 * x + s2) - a1 * y;
    s2 = b2 * x - a2 * y;
    return y;
}

// Digital second-order section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// Default-constructed it is the identity. The running state (two doubles) belongs to the caller,
// who keeps it across coefficient changes.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Poles at the impulse-invariant images of the prototype's poles (pole frequency limited to
    // 0.475 of the sample rate); magnitude equal to the prototype's at DC, at Nyquist and at
    // matchHz (limited to 0.002 .. 0.46 of the sample rate). Writes the five coefficients only.
    void designMatched(const Analog2& prototype, double sampleRate, double matchHz);

    // One sample in transposed direct form II, computed in double with float in and out.
    float process(float in, double& s1, double& s2) const {
        return static_cast<float>(sectionStep(b0, b1, b2, a1, a2, s1, s2, double{in}));
    }
};

} // namespace orv
