// The rack view's front panel painting: top bar, knobs, meters, slot strips with their mini
// faceplates, and the notice below the strip.
#pragma once

class QUORVELRACK_ViewFactory_20261107203217_RackView;

namespace orv::rack {

void drawFront(const QUORVELRACK_ViewFactory_20261107203217_RackView& view);

} // namespace orv::rack
