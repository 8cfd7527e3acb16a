// The RMS compressor-limiter's laws in double, for the engine and unit tests.
#pragma once

#include <algorithm>
#include <cmath>

namespace rmslytest {

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

inline double slope(double compression) {
    return compression >= 59.5 ? 1 : 1 - 1 / compression;
}

// Target gain change in dB for a level d dB above the threshold, knee width w (0 hard).
inline double staticCurve(double d, double s, double w) {
    double t;
    if (w > 0)
        t = 2 * d < -w ? 0 : (2 * d <= w ? -s * (d + w / 2) * (d + w / 2) / (2 * w) : -s * d);
    else
        t = d <= 0 ? 0 : -s * d;
    return std::max(t, -50.0);
}

inline double attackSeconds(double depth, bool overEasy) {
    const double t = std::clamp(0.004 * std::pow(10 / std::max(0.5, depth), 1.6), 0.0005, 0.04);
    return overEasy ? std::clamp(4 * t, 0.003, 0.08) : t;
}

// The detector and the gain change, sample by sample, for a linked detector input power m.
struct Loop {
    Loop(double rate, double threshold, double compression, bool overEasy)
        : fs(rate), thr(threshold), s(slope(compression)), oe(overEasy) {}

    double step(double m) {
        ms += (m - ms) * (1 - std::exp(-1 / ((oe ? 0.012 : 0.004) * fs)));
        const double d = 10 * std::log10(std::max(1e-12, 2 * ms)) - thr;
        const double delta = staticCurve(d, s, oe ? 20 : 0) - g;
        if (delta < 0)
            g += delta * (1 - std::exp(-1 / (attackSeconds(-delta, oe) * fs)));
        else
            g += oe ? delta * (1 - std::exp(-1 / (0.15 * fs))) : std::min(120 / fs, delta);
        return g;
    }

    double fs, thr, s;
    bool oe;
    double ms = 0, g = 0;
};

} // namespace rmslytest
