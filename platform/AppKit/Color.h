// An sRGB colour with alpha (components 0..1, not premultiplied).
#pragma once

#include <cstdint>

namespace plat {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Components are clamped to 0..1; a non-finite component becomes 0.
    static Color fromSRGB(double r, double g, double b, double a = 1);
    // 0xRRGGBB: red = bits 16-23, green = bits 8-15, blue = bits 0-7, each / 255. Only the low
    // 24 bits are read.
    static Color fromRGB(uint32_t rgb, double alpha = 1);
    static Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // The grey a window shows where no view draws.
    static Color windowBackground() { return {0.925, 0.925, 0.925, 1}; }

    Color withAlpha(double a) const;
    // c + f·(1 − c) per colour component; alpha unchanged.
    Color mixedTowardWhite(double f) const;
    // c·(1 − f) per colour component; alpha unchanged.
    Color mixedTowardBlack(double f) const;
    // (1 − f)·this + f·other per component, alpha included.
    Color blended(const Color& other, double f) const;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace plat
