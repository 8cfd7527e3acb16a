// Four state-variable filters in the lanes of one vector: the space engines' echo and output
// filters. Each lane keeps its own coefficients and states and runs Svf::process's operations in
// its order, so its outputs equal that filter's bit for bit; one step costs what one filter's does.
// Lanes 2 and 3 may run one step behind lanes 0 and 1, as the second stage of a cascade
// (runStaggered).
#pragma once

#include "framework/dsp/FastMath.h"
#include "framework/dsp/Svf.h"

namespace orv {

struct SvfLanes {
    Float4 ic1eq{}, ic2eq{}, k{}, a1{}, a2{}, a3{};

    // Takes the four filters' coefficients and states, lane i from f[i].
    void load(const Svf& f0, const Svf& f1, const Svf& f2, const Svf& f3) {
        const Svf* f[4] = {&f0, &f1, &f2, &f3};
        for (int i = 0; i < 4; ++i) {
            ic1eq[i] = f[i]->ic1eq;
            ic2eq[i] = f[i]->ic2eq;
            k[i] = f[i]->k;
            a1[i] = f[i]->a1;
            a2[i] = f[i]->a2;
            a3[i] = f[i]->a3;
        }
    }

    struct Out {
        Float4 lp, bp, hp;
    };

    // Gives the four filters their states back, lane i to f[i], with lp, bp and hp as
    // Svf::process leaves them: lanes 0 and 1 from their last step's outputs last01, lanes 2 and 3
    // from last23.
    void store(Svf& f0, Svf& f1, Svf& f2, Svf& f3, const Out& last01, const Out& last23) const {
        Svf* f[4] = {&f0, &f1, &f2, &f3};
        for (int i = 0; i < 4; ++i) {
            const Out& last = i < 2 ? last01 : last23;
            f[i]->ic1eq = ic1eq[i];
            f[i]->ic2eq = ic2eq[i];
            f[i]->lp = last.lp[i];
            f[i]->bp = last.bp[i];
            f[i]->hp = last.hp[i];
        }
    }

    // One step of every lane: Svf::process on each.
    [[gnu::always_inline]] Out process(Float4 x) {
        const Float4 m3 = x - ic2eq;
        const Float4 m1 = a1 * ic1eq + a2 * m3;
        const Float4 m2 = ic2eq + a2 * ic1eq + a3 * m3;
        ic1eq = 2.0f * m1 - ic1eq;
        ic2eq = 2.0f * m2 - ic2eq;
        return {m2, m1, x - k * m1 - m2};
    }

    // n >= 1 frames with lanes 2 and 3 one step behind lanes 0 and 1, so that they can take
    // what lanes 0 and 1 gave for the same frame (a cascade). first(j) gives frame j's inputs of
    // lanes 0 and 1 (in those lanes of a vector), second(j, out01) frame j's inputs of lanes 2 and
    // 3 from lanes 0 and 1's outputs for frame j; each(j, out01, out23) takes frame j's outputs.
    // The first step moves only lanes 0 and 1, the last only lanes 2 and 3.
    template <class First, class Second, class Each>
    [[gnu::always_inline]] void runStaggered(int n, First&& first, Second&& second, Each&& each) {
        const Float4 keep1 = ic1eq, keep2 = ic2eq;
        Out prev = process(first(0));
        ic1eq = __builtin_shufflevector(ic1eq, keep1, 0, 1, 6, 7);
        ic2eq = __builtin_shufflevector(ic2eq, keep2, 0, 1, 6, 7);
        for (int j = 1; j < n; ++j) {
            const Float4 in = __builtin_shufflevector(first(j), second(j - 1, prev), 0, 1, 6, 7);
            const Out o = process(in);
            each(j - 1, prev, o);
            prev = o;
        }
        const Float4 hold1 = ic1eq, hold2 = ic2eq;
        const Out last = process(second(n - 1, prev));
        ic1eq = __builtin_shufflevector(hold1, ic1eq, 0, 1, 6, 7);
        ic2eq = __builtin_shufflevector(hold2, ic2eq, 0, 1, 6, 7);
        each(n - 1, prev, last);
    }
};

} // namespace orv
