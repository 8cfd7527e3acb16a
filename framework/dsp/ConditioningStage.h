#pragma once

#include <cmath>

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DcBlocker.h"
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

    void reset() {
        split.reset();
        lp.reset();
        dc.reset();
    }
};

} // namespace orv
