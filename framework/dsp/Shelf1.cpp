#include "framework/dsp/Shelf1.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace orv {

namespace {

struct ShelfModel {
    bool low;
    bool boost;
    double w;     // corner, rad/s
    double g;     // linear gain
    double floor; // low shelf only

    // Shape L(s): 1 at DC for the low shelf, 1 at high frequencies for the high shelf.
    std::complex<double> shape(std::complex<double> s) const {
        if (low) return floor + (1.0 - floor) * w / (s + w);
        return s / (s + w);
    }

    // A boost adds (g - 1) L(s); a cut is the exact inverse of the boost by 1 / g.
    std::complex<double> response(std::complex<double> s) const {
        if (boost) return 1.0 + (g - 1.0) * shape(s);
        return 1.0 / (1.0 + (1.0 / g - 1.0) * shape(s));
    }

    double poleRadPerSec() const {
        if (boost) return w;
        if (low) return (w / g) / ((1.0 / g - 1.0) * floor + 1.0);
        return w * g;
    }
};

} // namespace

void Shelf1::design(bool low, double cornerHz, double gainDb, double floor, double fs) {
    const double g = std::pow(10.0, gainDb / 20.0);
    const ShelfModel model{low, gainDb >= 0.0, 2.0 * std::numbers::pi * cornerHz, g, floor};

    const double hd = std::abs(model.response({0.0, 0.0}));
    const double hn = std::abs(model.response({0.0, std::numbers::pi * fs}));
    const double p = std::exp(-std::max(model.poleRadPerSec(), 1e-6) / fs);

    b0 = static_cast<float>((hd * (1.0 - p) + hn * (1.0 + p)) / 2.0);
    b1 = static_cast<float>((hd * (1.0 - p) - hn * (1.0 + p)) / 2.0);
    a1 = static_cast<float>(-p);
}

} // namespace orv
