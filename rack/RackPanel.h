// The rack view's front panel painting: top bar, knobs, meters, slot strips with their mini
// faceplates, and the notice below the strip.
#pragma once

#include <AppKit/Geometry.h>

class QUORVELRACK_ViewFactory_20261107203217_RackView;

namespace orv::rack {

// Paints what `dirty` reaches: the 142-point top strip and, below it, the notice area.
void drawFront(const QUORVELRACK_ViewFactory_20261107203217_RackView& view, CGRect dirty);

} // namespace orv::rack
