// The FET peak limiter's rows and static curve in double, for the engine and unit tests.
#pragma once

#include <algorithm>
#include <cmath>

namespace pinchartest {

struct Row {
    double slope, threshold, knee;
};
// 4:1, 8:1, 12:1, 20:1 and ALL.
constexpr Row kRows[] = {
    {0.75, -22, 6}, {1 - 1.0 / 8, -20, 4}, {1 - 1.0 / 12, -18, 3}, {0.95, -16, 2}, {1.12, -26, 10}};

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// Target gain change in dB for a peak level (dBFS) on a row.
inline double target(int row, double levelDb) {
    const Row& r = kRows[row];
    const double d = levelDb - r.threshold, w = r.knee;
    const double t =
        2 * d < -w ? 0
                   : (2 * d <= w ? -r.slope * (d + w / 2) * (d + w / 2) / (2 * w) : -r.slope * d);
    return std::max(t, -40.0);
}

} // namespace pinchartest
