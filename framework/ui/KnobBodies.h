// The knob body looks drawn by drawKnob, and the geometry they share.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Geometry.h>

namespace orv::ui {

struct KnobGeometry {
    CGPoint c;      // centre
    double r;       // body radius
    float v;        // position 0..1
    double sweep;   // half travel, degrees
    double av;      // value angle, radians clockwise from twelve o'clock
    double a0;      // start of value arcs: 0 when bipolar, else −sweep (radians)
    bool big;       // r >= 30
    int capColor;   // -1: none
    int knobColor;  // -1: none
    int knobColor2; // -1: none
    bool hasValueArc() const;
};

// The polyline arc around g.c at `radius` from a0 to a1 (radians) with max(2, trunc(|Δ|/step))
// segments. Value arcs use step 0.03 (fine), 0.05 (coarse) or 0.04 (style 10).
plat::BezierPath knobArc(CGPoint c, double radius, double a0, double a1, double step);

// Brightness of a surface facing angle a under the panel's upper-left light: 0..1, brightest
// at −45 degrees.
double lightFacing(double a);

void drawKnobDefaultFamily(const KnobGeometry& g, int style);
void drawKnobKnurled(const KnobGeometry& g);     // style 4
void drawKnobSpunCap(const KnobGeometry& g);     // style 5
void drawKnobLightCap(const KnobGeometry& g);    // style 6
void drawKnobFluted(const KnobGeometry& g);      // style 7
void drawKnobChickenHead(const KnobGeometry& g); // style 8
void drawKnobGlowRing(const KnobGeometry& g);    // style 9 (replaces the scale as well)
void drawKnobArcBand(const KnobGeometry& g);     // style 10
void drawKnobSkirtRing(const KnobGeometry& g);   // style 11

} // namespace orv::ui
