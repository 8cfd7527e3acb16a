// The small drawing helpers every primitive of the toolkit is built from. All draw into the
// current graphics context in flipped panel points and do nothing when no context is current.
#pragma once

#include <AppKit/Canvas.h>
#include <AppKit/Color.h>
#include <AppKit/Geometry.h>

#include <functional>
#include <string_view>

namespace orv::ui {

// The sRGB colour 0xRRGGBB (low 24 bits of c) with the given alpha. Callers test for a negative
// "not set" colour first.
plat::Color rgb(int c, double alpha);
// The theme's ink at alpha 1 and at alpha 0.5.
plat::Color silk();
plat::Color silkDim();

// The current graphics context; null when none is current.
plat::Canvas* cg();

// Draws s centred on c in the theme's panel font: its top-left corner goes to
// (c.x − w/2 + kern/2, c.y − h/2), w × h being the kerned size. An empty string draws nothing.
void text(std::string_view s, CGPoint c, double size, const plat::Color& colour, bool bold,
          double kern);
// The same with an explicit font name, falling back to the regular system font.
void textFont(std::string_view s, std::string_view fontName, CGPoint c, double size,
              const plat::Color& colour, double kern);

// The kerned width of s in the named font (the regular system font when it is missing), as
// textFont measures it to centre s; 0 for an empty string.
double textWidth(std::string_view s, std::string_view fontName, double size, double kern);

// Fills the circle of radius r around c with a two-colour linear gradient at angle degrees
// (−90: first colour at the top, 0: at the left).
void fillOval(CGPoint c, double r, const plat::Color& from, const plat::Color& to, double angle);
// Strokes a → b with round caps.
void line(CGPoint a, CGPoint b, double width, const plat::Color& colour);
// Runs draw under a black drop shadow falling `offset` points down on the panel.
void shadowed(double offset, double blur, double alpha, const std::function<void()>& draw);

} // namespace orv::ui
