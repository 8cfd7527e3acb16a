// The variable-mu limiter's gain loop in double, shared by its engine and unit tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gildmutest {

// TIME CONSTANT rows: attack time constant, fast release time, slow attack time constant, slow
// release time (seconds; releases are the fall to a tenth).
struct TimeRow {
    double attack, fastRelease, slowAttack, slowRelease;
};
constexpr TimeRow kTimes[] = {{0.0002, 0.3, 1e9, 0.3}, {0.0002, 0.8, 1e9, 0.8},
                              {0.0004, 2, 1e9, 2},     {0.0008, 5, 1e9, 5},
                              {0.0002, 2, 1.5, 10},    {0.0004, 0.3, 1, 10}};

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// Target of the gain law for a detected peak d over the linear threshold: 6 dB per unit of excess.
inline double lawDb(double d, double thr) {
    return -6 * std::max(0.0, d / thr - 1);
}

// Settled reduction (dB, before the -30 dB floor) for a steady input peak k times the threshold:
// the detector hears the reduced peak, so GR solves GR = -6 (k 10^(GR/20) - 1).
inline double settledReduction(double k) {
    double lo = -200, hi = 0; // GR - law(k 10^(GR/20)) rises with GR
    for (int i = 0; i < 200; ++i) {
        const double g = 0.5 * (lo + hi);
        (g - lawDb(k * dbToAmp(g), 1) > 0 ? hi : lo) = g;
    }
    return 0.5 * (lo + hi);
}

// The feedback loop sample by sample: each sample is scaled by the previous sample's gain, the
// envelopes follow the law of its peak, the applied gain is floored at -30 dB.
struct GainLoop {
    GainLoop(int row, double rate) {
        const TimeRow& t = kTimes[row];
        auto coef = [rate](double s) { return 1 - std::exp(-1 / (s * rate)); };
        c0 = coef(t.attack), c1 = coef(t.fastRelease / 2.3);
        c2 = coef(t.slowAttack), c3 = coef(t.slowRelease / 2.3);
    }

    // One input sample x against the linear threshold; returns the applied reduction in dB.
    double step(double x, double thr) {
        const double target = lawDb(std::fabs(x * gain), thr);
        e1 += (target - e1) * (e1 <= target ? c1 : c0);
        e2 += (target - e2) * (e2 <= target ? c3 : c2);
        const double gr = std::max(std::min(e1, e2), -30.0);
        gain = dbToAmp(gr);
        return gr;
    }

    double c0, c1, c2, c3;
    double e1 = 0, e2 = 0, gain = 1;
};

} // namespace gildmutest
