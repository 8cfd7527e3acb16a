/*
 * Builds and mixes colours; the factories and withAlpha() limit components to 0..1, while the
 * mixing methods use their factor unclamped.
 */
#include <AppKit/Color.h>

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

// Infinity also becomes 0, not 1, because the finite test comes before the clamp.
double unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

Color Color::fromSRGB(double r, double g, double b, double a) {
    return {unit(r), unit(g), unit(b), unit(a)};
}

Color Color::fromRGB(uint32_t rgb, double alpha) {
    return fromSRGB(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                    alpha);
}

Color Color::withAlpha(double a) const {
    return {red, green, blue, unit(a)};
}

// For example, red 0.2 with f = 0.5 gives 0.2 + 0.5 · 0.8 = 0.6.
Color Color::mixedTowardWhite(double f) const {
    return {red + f * (1 - red), green + f * (1 - green), blue + f * (1 - blue), alpha};
}

Color Color::mixedTowardBlack(double f) const {
    return {red * (1 - f), green * (1 - f), blue * (1 - f), alpha};
}

Color Color::blended(const Color& other, double f) const {
    return {red + f * (other.red - red), green + f * (other.green - green),
            blue + f * (other.blue - blue), alpha + f * (other.alpha - alpha)};
}

} // namespace plat
