// Two chains of N second-order sections in series, run side by side in the two lanes of one
// double vector: the two channels of a stereo filter, or an output and its reference through the
// same weighting. Each lane does the same operations in the same order as Biquad::process (
// transposed direct form II in double), the signal rounded to float between sections, so its
// results equal those of its own chain of single sections run alone.
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/KWeightingFilter.h"

#include <bit>

namespace orv {

// Rounds each lane to float precision, as a float between two sections would.
inline Double2 roundToFloat(Double2 x) {
    return __builtin_convertvector(__builtin_convertvector(x, Float2), Double2);
}

// The squares of the first `channels` (0 to 2) lanes, each rounded to float, summed in float from
// 0 in lane order: a stereo loudness feed's power.
inline float squareSum(Double2 x, int channels) {
    float sum = 0.0f;
    for (int c = 0; c < channels && c < 2; ++c) {
        const float v = static_cast<float>(x[c]);
        sum += v * v;
    }
    return sum;
}

// The same sum over the first `channels` lanes of float samples.
inline float squareSum(Float2 x, int channels) {
    float sum = 0.0f;
    for (int c = 0; c < channels && c < 2; ++c)
        sum += x[c] * x[c];
    return sum;
}

// A frame's two loudness feeds at once: lanes 0 and 1 of a frame are one signal's two channels,
// lanes 2 and 3 another's; the result is {squareSum of lanes 0 and 1, squareSum of lanes 2 and 3}
// over the first `channels` channels. A channel left out adds +0, and a square plus +0 (or +0 plus
// a square, as squareSum() starts) is the square itself, so the same bits as squareSum().
class FramePowers {
public:
    explicit FramePowers(int channels)
        : live{channels > 0 ? -1 : 0, channels > 1 ? -1 : 0, channels > 0 ? -1 : 0,
               channels > 1 ? -1 : 0} {}

    [[gnu::always_inline]] Float2 operator()(Float4 frame) const {
        const Float4 squares =
            std::bit_cast<Float4>(std::bit_cast<fastmath::Int4>(frame * frame) & live);
        return __builtin_shufflevector(squares, squares, 0, 2) +
               __builtin_shufflevector(squares, squares, 1, 3);
    }

private:
    fastmath::Int4 live;
};

template <int N = 1> struct BiquadPair {
    // Per section, the coefficients of both lanes; default-constructed every section is the
    // identity with cleared states.
    Double2 b0[N], b1[N], b2[N], a1[N], a2[N];
    Double2 s1[N], s2[N];

    BiquadPair() {
        for (int k = 0; k < N; ++k)
            setCoefs(Biquad{}, k);
        reset();
    }

    // Section k's coefficients, the same in both lanes or one per lane. The states are left alone.
    void setCoefs(const Biquad& both, int k = 0) { setCoefs(both, both, k); }
    void setCoefs(const Biquad& left, const Biquad& right, int k = 0) {
        b0[k] = Double2{left.b0, right.b0};
        b1[k] = Double2{left.b1, right.b1};
        b2[k] = Double2{left.b2, right.b2};
        a1[k] = Double2{left.a1, right.a1};
        a2[k] = Double2{left.a2, right.a2};
    }

    // Section k's coefficients in one lane.
    Biquad coefs(int k = 0, int lane = 0) const {
        return {b0[k][lane], b1[k][lane], b2[k][lane], a1[k][lane], a2[k][lane]};
    }

    // The coefficients of N sections per lane, and the states as {s1, s2} per section.
    void load(const Biquad* left, const Biquad* right, const double* stateLeft,
              const double* stateRight) {
        for (int k = 0; k < N; ++k) {
            setCoefs(left[k], right[k], k);
            s1[k] = Double2{stateLeft[2 * k], stateRight[2 * k]};
            s2[k] = Double2{stateLeft[2 * k + 1], stateRight[2 * k + 1]};
        }
    }

    void store(double* stateLeft, double* stateRight) const {
        for (int k = 0; k < N; ++k) {
            stateLeft[2 * k] = s1[k][0];
            stateLeft[2 * k + 1] = s2[k][0];
            stateRight[2 * k] = s1[k][1];
            stateRight[2 * k + 1] = s2[k][1];
        }
    }

    // Section k's output for x, before it is rounded to float.
    [[gnu::always_inline]] Double2 section(int k, Double2 x) {
        return sectionStep(b0[k], b1[k], b2[k], a1[k], a2[k], s1[k], s2[k], x);
    }

    // x holds float values (one per lane); so does the result.
    Double2 process(Double2 x) {
        for (int k = 0; k < N; ++k)
            x = roundToFloat(section(k, x));
        return x;
    }

    Float2 process(Float2 in) {
        return __builtin_convertvector(process(__builtin_convertvector(in, Double2)), Float2);
    }

    // Puts back one lane's states as they were in `was`: the lane holds while the other runs.
    void keepLane(int lane, const BiquadPair& was) {
        for (int k = 0; k < N; ++k) {
            s1[k][lane] = was.s1[k][lane];
            s2[k][lane] = was.s2[k][lane];
        }
    }

    void reset() {
        for (int k = 0; k < N; ++k)
            s1[k] = s2[k] = Double2{};
    }
};

// Loudness weighting of two lanes side by side: the shelf and the high-pass of KWeightingFilter.
struct KWeightingPair : BiquadPair<2> {
    void design(double rate) {
        KWeightingFilter k;
        k.design(rate);
        setCoefs(k.shelf(), 0);
        setCoefs(k.highPass(), 1);
    }
};

// N sections in series in the four lanes of one vector (one 256-bit register in a build for
// them): each section's lanes 0 and 1 loaded from a section of one pair, lanes 2 and 3 from a
// section of another. Each lane steps as Step (transposed direct form II in double, the signal
// rounded to float between sections); with the default step, a lane has its pair's lane's bits
// where both are built alike (both fused or neither). Loaded from the pairs and stored back
// around a run of samples.
template <int N, auto Step = sectionStep<Double4>> struct BiquadQuad {
    Double4 b0[N], b1[N], b2[N], a1[N], a2[N];
    Double4 s1[N], s2[N];

    // Section k from section j of `lo` (lanes 0 and 1) and of `hi` (lanes 2 and 3).
    template <int M>
    [[gnu::always_inline]] void load(int k, const BiquadPair<M>& lo, const BiquadPair<M>& hi,
                                     int j = 0) {
        b0[k] = join(lo.b0[j], hi.b0[j]);
        b1[k] = join(lo.b1[j], hi.b1[j]);
        b2[k] = join(lo.b2[j], hi.b2[j]);
        a1[k] = join(lo.a1[j], hi.a1[j]);
        a2[k] = join(lo.a2[j], hi.a2[j]);
        s1[k] = join(lo.s1[j], hi.s1[j]);
        s2[k] = join(lo.s2[j], hi.s2[j]);
    }

    // Section k's states back into section j of the pairs it was loaded from.
    template <int M>
    [[gnu::always_inline]] void store(int k, BiquadPair<M>& lo, BiquadPair<M>& hi,
                                      int j = 0) const {
        lo.s1[j] = __builtin_shufflevector(s1[k], s1[k], 0, 1);
        lo.s2[j] = __builtin_shufflevector(s2[k], s2[k], 0, 1);
        hi.s1[j] = __builtin_shufflevector(s1[k], s1[k], 2, 3);
        hi.s2[j] = __builtin_shufflevector(s2[k], s2[k], 2, 3);
    }

    // Section k's output for x, before it is rounded to float.
    [[gnu::always_inline]] Double4 section(int k, Double4 x) {
        return Step(b0[k], b1[k], b2[k], a1[k], a2[k], s1[k], s2[k], x);
    }

    // Four float samples through the sections, the results rounded to float as
    // BiquadPair::process rounds them. Only the sections' own values are widened to double: the
    // rounded output of the last section is not.
    [[gnu::always_inline]] Float4 process(Float4 in) {
        Double4 x = widen(in);
        Float4 out = in;
        for (int k = 0; k < N; ++k) {
            out = __builtin_convertvector(section(k, x), Float4);
            if (k + 1 < N) x = widen(out);
        }
        return out;
    }

private:
    [[gnu::always_inline]] static Double4 join(Double2 lo, Double2 hi) {
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }
};

// A reference's and an output's weightings in the four lanes of one vector (the reference's pair
// in lanes 0 and 1, the output's in 2 and 3).
struct KWeightingLanes : BiquadQuad<2> {
    static constexpr int kSections = 2;

    [[gnu::always_inline]] void load(const KWeightingPair& ref, const KWeightingPair& out) {
        for (int k = 0; k < kSections; ++k)
            BiquadQuad::load(k, ref, out, k);
    }

    [[gnu::always_inline]] void store(KWeightingPair& ref, KWeightingPair& out) const {
        for (int k = 0; k < kSections; ++k)
            BiquadQuad::store(k, ref, out, k);
    }
};

} // namespace orv
