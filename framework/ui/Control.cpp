/*
 * Maps a control's cached value to a travel position and back by a taper table, a logarithmic law
 * or a linear one. Both directions test for the laws in the same order, which they must keep to
 * remain inverses. The other functions derive position numbers, fill in defaults for unset sizes
 * and sweeps, and print read-outs.
 */
#include "framework/ui/Control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::ui {

double positionOf(const Control& c) {
    const double v = c.value;
    const auto& t = c.taper;
    if (t.size() >= 2) {
        const std::size_t n = t.size() - 1;
        if (v <= t[0]) return 0;
        // Interpolates within the first segment whose upper entry reaches v: for the taper {0, 10,
        // 40}, v = 25 gives (1 + 15 / 30) / 2 = 0.75. The 1e-6 floor prevents a division by zero.
        for (std::size_t i = 0; i < n; ++i)
            if (v <= t[i + 1])
                return (double(i) + (v - t[i]) / std::max(double(t[i + 1]) - t[i], 1e-6)) /
                       double(n);
        return 1;
    }
    if (c.logTaper && c.minValue > 0)
        return std::log(v / c.minValue) / std::log(double(c.maxValue) / c.minValue);
    return (v - c.minValue) / std::max(double(c.maxValue) - c.minValue, 1e-6);
}

float valueAt(const Control& c, double p) {
    const auto& t = c.taper;
    if (t.size() >= 2) {
        const std::size_t n = t.size() - 1;
        const double q = double(n) * p;
        // Capping at n - 1 keeps t[i + 1] inside the table at p = 1. With {0, 10, 40}, p = 0.75
        // gives q = 1.5, i = 1 and 10 + 0.5 * 30 = 25.
        const std::size_t i = std::min(static_cast<std::size_t>(std::max(q, 0.0)), n - 1);
        return static_cast<float>(t[i] + (q - double(i)) * (double(t[i + 1]) - t[i]));
    }
    if (c.logTaper && c.minValue > 0)
        return static_cast<float>(c.minValue * std::pow(double(c.maxValue) / c.minValue, p));
    return static_cast<float>(c.minValue + (double(c.maxValue) - c.minValue) * p);
}

int indexOf(const Control& c) {
    const double i = std::round(double(c.value) - c.minValue);
    // Clamping before the cast keeps it within int's range; the result is not limited to the
    // number of labels.
    return std::isfinite(i) ? static_cast<int>(std::clamp(i, -1e9, 1e9)) : 0;
}

double sweepOf(const Control& c) {
    return c.sweep > 0 ? c.sweep : (c.type == kSelector ? 55.0 : 135.0);
}

double scaleFactorOf(const Control& c) {
    return c.size > 0 ? c.size : 1.0;
}

namespace {
std::string format(const char* fmt, float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, static_cast<double>(value));
    return buf;
}
} // namespace

std::string formatSignedDb(float value) {
    return format("%+.1f dB", value);
}

std::string formatPercent(float value) {
    return format("%.0f %%", value);
}

std::string formatRatio(float value) {
    return format("%.1f : 1", value);
}

std::string formatMilliseconds(float ms) {
    return format(ms < 10.0f ? "%.1f ms" : "%.0f ms", ms);
}

std::string formatSeconds(float seconds) {
    return seconds < 1.0f ? format("%.0f ms", 1000.0f * seconds) : format("%.1f s", seconds);
}

} // namespace orv::ui
