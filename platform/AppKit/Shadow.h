// A drop shadow or glow: part of the graphics state; every fill, stroke, gradient, text and
// bitmap drawn while it is set casts it.
#pragma once

#include <AppKit/Color.h>
#include <AppKit/Geometry.h>

namespace plat {

struct Shadow {
    // Offset in the platform's unflipped sense: positive height moves the shadow up on screen,
    // so a drop shadow d points below the shape is (0, −d). Offset and blur are in user units
    // and scale with the current transform (its uniform scale factor); rotation does not turn
    // the offset.
    CGSize offset{0, 0};
    double blurRadius = 0;
    Color color = Color::black(1.0 / 3.0);

    // Sets this shadow into the current canvas (nothing without one).
    void set() const;
};

} // namespace plat
