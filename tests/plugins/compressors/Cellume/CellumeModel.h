// The optical leveling amplifier's laws in double, for the engine and unit tests: the cell's
// equations and the detector loop on a sine, run sample by sample where no closed form fits.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace cellumetest {

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// Detector drive for PEAK REDUCTION.
inline double drive(double pr) {
    return std::pow(10.0, 0.0225 * pr) * std::min(pr / 2, 1.0);
}

// Light of the lamp at level b (limit 0 Compress, 1 Limit).
inline double light(double b, double limit) {
    return std::min(10000.0, 0.122 * (b * b + limit * (std::pow(b, 7) - b * b)));
}

// Response of the trapezoidal one-pole low-pass at fc, at f.
inline std::complex<double> lowPass(double fc, double f, double rate) {
    const double g = std::tan(std::numbers::pi * fc / rate);
    const std::complex<double> zInv = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    return g * (1.0 + zInv) / ((1 + g) - (1 - g) * zInv);
}

// The cell: lamp follower B, fast stage A, memory D, slow stage S and gain g.
struct Cell {
    explicit Cell(double rate) : fs(rate) {}

    double step(double x, double limit) {
        B = x + (B - x) * std::exp(-1 / ((x > B ? 0.004 : 0.012) * fs));
        const double L = light(B, limit);
        A += (L - A) * coef(L > A ? 0.03 : 0.045);
        const double m = L / (L + 1);
        D += (m - D) * coef(m > D ? 2.5 : 8.0);
        S += (L - S) * (L > S ? coef(0.04) : 1 / ((0.35 + 3.2 * D) * fs));
        g = 1 / (1 + 0.65 * A + 0.35 * S);
        return g;
    }
    double coef(double t) const { return 1 - std::exp(-1 / (t * fs)); }

    double fs, B = 0, A = 0, S = 0, D = 0, g = 1;
};

// Mean gain change in dB over the last `average` seconds of `seconds` of a sine of peak level
// levelDb at f Hz through the feedback loop (detector on the reduced signal, its band above
// 1.8 kHz boosted by 3 * hf / 100); also the output-power-weighted mean, as the make-up averages.
struct Settled {
    double meanDb = 0, weightedDb = 0;
};
inline Settled settle(double pr, double limit, double hf, double f, double levelDb, double rate,
                      double seconds = 4, double average = 0.5) {
    Cell cell(rate);
    const double a = dbToAmp(levelDb), w = 2 * std::numbers::pi * f / rate, h = 3 * hf / 100;
    const double gLp = std::tan(std::numbers::pi * 1800 / rate), G = gLp / (1 + gLp);
    double lp = 0, sum = 0, wSum = 0, wTotal = 0;
    const long total = std::lround(seconds * rate), from = total - std::lround(average * rate);
    for (long n = 0; n < total; ++n) {
        const double x = a * std::sin(w * static_cast<double>(n));
        const double y = x * cell.g;
        const double v = (y - lp) * G, l = lp + v;
        lp = l + v;
        const double g = cell.step(drive(pr) * std::fabs(y + h * (y - l)), limit);
        if (n >= from) {
            const double db = 20 * std::log10(g), p = x * x * g * g;
            sum += db;
            wSum += db * p;
            wTotal += p;
        }
    }
    return {sum / static_cast<double>(total - from), wSum / wTotal};
}

} // namespace cellumetest
