#pragma once

#include <cmath>

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/OnePoleLP.h"

namespace orv {

// Low-band saturation, then a 7 Hz DC blocker, then (at high sample rates only)
// a top-end roll-off. Runs at the rate given to set().
struct ConditioningStage {
    OnePoleLP split; // low-band split at fSplit
    OnePoleLP lp;    // top-end roll-off at fLP
    DcBlocker dc;    // 7 Hz
    bool lpOn = false;

    // Below this gain the saturated low band cannot be told from the clean one
    // and RationalTanh(k * lp) / k loses its precision (or divides by zero), so
    // the stage passes the low band through unchanged.
    static constexpr float kLinearBelow = 1e-6f;

    void set(double fSplit, double fLP, double rate) {
        split.set(fSplit, rate);
        lp.set(fLP, rate);
        dc.set(7.0f, static_cast<float>(rate));
        lpOn = 0.4 * rate > fLP;
    }

    // k is the saturation gain of the low band (the engine's law of ANALOG).
    float process(float x, float k) {
        const float low = split.process(x);
        float y = x;
        if (std::fabs(k) >= kLinearBelow) y = x + RationalTanh(k * low) / k - low;
        return rollOff(y);
    }

    // The linear part alone: DC blocker and, when on, the roll-off. Its
    // saturating split is the identity for small signals.
    float rollOff(float y) {
        y = dc.process(y);
        if (lpOn) y = lp.process(y);
        return y;
    }

    // process() of two stages, channel 0's (a) and channel 1's (b), over n samples: x[c][i] in,
    // y[c][i] out (y may be x), k[i] the gain of sample i. Both stages were set at one rate (their
    // DC blockers share a pole). Each lane runs process()'s operations in its order, so each
    // channel's samples and states are its own stage's to the bit.
    [[gnu::always_inline]] static void processPair(ConditioningStage& a, ConditioningStage& b,
                                                   const float* const x[2], const float* k,
                                                   float* const y[2], int n) {
        Pair p(a, b);
        int i = 0;
        if (n >= 12) {
            // Runs of four frames: the split of run r, then the saturations of run r - 1 (split a
            // run earlier), then the blocker of run r - 2 (saturated a run earlier). The split's
            // recurrence is the longest; the saturations it has just made wait a run, so that its
            // next run's steps come first in the code and are not held up behind them.
            Pair::Split first, previous;
            lanes::Vec a01, a23, b01, b23;
            p.split4(x, 0, first);
            p.split4(x, 4, previous);
            p.saturate4(first, k, 0, a01, a23);
            for (i = 8; i + 4 <= n; i += 4) {
                Pair::Split run;
                p.split4(x, i, run);
                p.saturate4(previous, k, i - 4, b01, b23);
                p.after4(a01, a23, y, i - 8);
                a01 = b01;
                a23 = b23;
                previous = run;
            }
            p.saturate4(previous, k, i - 4, b01, b23);
            p.after4(a01, a23, y, i - 8);
            p.after4(b01, b23, y, i - 4);
        }
        for (; i < n; ++i)
            p.one(x, k, y, i);
        p.store(a, b);
    }

    void reset() {
        split.reset();
        lp.reset();
        dc.reset();
    }

    // rollOff() of up to four stages, one in each lane of a vector, with its operations in its
    // order on every lane: the blocker, then the roll-off in the lanes whose stage has it on (the
    // others pass the blocker's output). All stages were set at one rate (their blockers share
    // `pole`). A null stage is a lane that starts from zeros and is not written back; a roll-off
    // that is off keeps its state.
    struct RollOffLanes {
        lanes::DcBlockerLanes dc;
        lanes::OnePoleLPLanesOf<lanes::Vec> top;
        lanes::Mask topOn{};
        bool anyTop = false;

        void load(const lanes::Objects<ConditioningStage>& stages, float pole) {
            dc.x1 = lanes::gather(stages, [](ConditioningStage& s) { return s.dc.x1; });
            dc.y1 = lanes::gather(stages, [](ConditioningStage& s) { return s.dc.y1; });
            dc.r = pole;
            top.state = lanes::gather(stages, [](ConditioningStage& s) { return s.lp.state; });
            top.coef = lanes::gather(stages, [](ConditioningStage& s) { return s.lp.coef; });
            for (int l = 0; l < lanes::kLanes; ++l)
                topOn[l] = stages[l] && stages[l]->lpOn ? -1 : 0;
            anyTop = topOn[0] || topOn[1] || topOn[2] || topOn[3];
        }
        void store(const lanes::Objects<ConditioningStage>& stages) const {
            lanes::scatter(stages, dc.x1, [](ConditioningStage& s) -> float& { return s.dc.x1; });
            lanes::scatter(stages, dc.y1, [](ConditioningStage& s) -> float& { return s.dc.y1; });
            for (int l = 0; l < lanes::kLanes; ++l)
                if (topOn[l]) stages[l]->lp.state = top.state[l];
        }
        [[gnu::always_inline]] lanes::Vec process(lanes::Vec v) {
            v = dc.process(v);
            return anyTop ? lanes::select(topOn, top.process(v), v) : v;
        }
    };

private:
    // Two stages' recurrences, channel 0 in lane 0 and channel 1 in lane 1 of one vector, so that
    // the two overlap.
    struct Pair {
        using Vec = lanes::Vec;
        lanes::OnePoleLPLanesOf<Vec> low;
        RollOffLanes linear;

        Pair(ConditioningStage& a, ConditioningStage& b)
            : low{.state = Vec{a.split.state, b.split.state, 0.0f, 0.0f},
                  .coef = Vec{a.split.coef, b.split.coef, 0.0f, 0.0f}} {
            linear.load({&a, &b, nullptr, nullptr}, a.dc.r);
        }

        void store(ConditioningStage& a, ConditioningStage& b) const {
            a.split.state = low.state[0];
            b.split.state = low.state[1];
            linear.store({&a, &b, nullptr, nullptr});
        }

        // The blocker and the roll-off of one frame.
        [[gnu::always_inline]] Vec after(Vec v) { return linear.process(v); }

        // Frame i.
        [[gnu::always_inline]] void one(const float* const x[2], const float* k, float* const y[2],
                                        int i) {
            const Vec in = {x[0][i], x[1][i], 0.0f, 0.0f};
            const Vec l = low.process(in);
            Vec v = in;
            if (std::fabs(k[i]) >= kLinearBelow) v = in + lanes::rationalTanh(k[i] * l) / k[i] - l;
            v = after(v);
            y[0][i] = v[0];
            y[1][i] = v[1];
        }

        // The saturations of two frames, channels interleaved: in, l and the two gains k.
        [[gnu::always_inline]] static Vec saturate2(Vec in, Vec l, Vec k) {
            const Vec v = in + lanes::rationalTanh(k * l) / k - l;
            return lanes::select((k >= kLinearBelow) | (k <= -kLinearBelow), v, in);
        }

        // Four frames' inputs and low bands, channels interleaved: frames i and i + 1 in in01 and
        // l01, frames i + 2 and i + 3 in in23 and l23.
        struct Split {
            Vec in01, in23, l01, l23;
        };

        // The split of frames i to i + 3, frame by frame.
        [[gnu::always_inline]] void split4(const float* const x[2], int i, Split& s) {
            const Vec x0 = loadFloat4(x[0] + i), x1 = loadFloat4(x[1] + i);
            s.in01 = __builtin_shufflevector(x0, x1, 0, 4, 1, 5);
            s.in23 = __builtin_shufflevector(x0, x1, 2, 6, 3, 7);
            const Vec z{};
            const Vec l0 = low.process(__builtin_shufflevector(s.in01, z, 0, 1, 4, 4));
            const Vec l1 = low.process(__builtin_shufflevector(s.in01, z, 2, 3, 4, 4));
            const Vec l2 = low.process(__builtin_shufflevector(s.in23, z, 0, 1, 4, 4));
            const Vec l3 = low.process(__builtin_shufflevector(s.in23, z, 2, 3, 4, 4));
            s.l01 = __builtin_shufflevector(l0, l1, 0, 1, 4, 5);
            s.l23 = __builtin_shufflevector(l2, l3, 0, 1, 4, 5);
        }

        // The saturations of the split frames i to i + 3 (s), two frames at a time, which s01 and
        // s23 take.
        [[gnu::always_inline]] static void saturate4(const Split& s, const float* k, int i,
                                                     Vec& s01, Vec& s23) {
            const Vec k4 = loadFloat4(k + i);
            s01 = saturate2(s.in01, s.l01, __builtin_shufflevector(k4, k4, 0, 0, 1, 1));
            s23 = saturate2(s.in23, s.l23, __builtin_shufflevector(k4, k4, 2, 2, 3, 3));
        }

        // The blocker and roll-off of frames i to i + 3 from their saturations s01 and s23.
        [[gnu::always_inline]] void after4(Vec s01, Vec s23, float* const y[2], int i) {
            const Vec z{};
            const Vec o0 = after(__builtin_shufflevector(s01, z, 0, 1, 4, 4));
            const Vec o1 = after(__builtin_shufflevector(s01, z, 2, 3, 4, 4));
            const Vec o2 = after(__builtin_shufflevector(s23, z, 0, 1, 4, 4));
            const Vec o3 = after(__builtin_shufflevector(s23, z, 2, 3, 4, 4));
            const Vec o01 = __builtin_shufflevector(o0, o1, 0, 1, 4, 5);
            const Vec o23 = __builtin_shufflevector(o2, o3, 0, 1, 4, 5);
            storeFloat4(y[0] + i, __builtin_shufflevector(o01, o23, 0, 2, 4, 6));
            storeFloat4(y[1] + i, __builtin_shufflevector(o01, o23, 1, 3, 5, 7));
        }
    };
};

} // namespace orv
