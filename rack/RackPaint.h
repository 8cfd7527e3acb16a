// Pieces shared by the rack view's front and rear painting: fonts, rectangle edges, the slot
// state the strips and back plates show, and the gradients both use. Positions are in
// RackLayout.h.
#pragma once

#include "rack/Rack.h"
#include "rack/RackLayout.h"
#include "rack/RackPanel.h"
#include "rack/RackView.h"

#include "framework/ui/Paint.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Geometry.h>

#include <string>

namespace orv::rack::paint {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

inline constexpr const char* kBold = "AvenirNext-DemiBold";
inline constexpr const char* kRegular = "AvenirNext-Regular";
inline constexpr const char* kMedium = "AvenirNext-Medium";

inline double midX(CGRect r) {
    return r.origin.x + r.size.width / 2;
}
inline double maxX(CGRect r) {
    return r.origin.x + r.size.width;
}
inline double maxY(CGRect r) {
    return r.origin.y + r.size.height;
}

// Angle -90: `top` at the top edge, `bottom` at the bottom.
inline void verticalGradient(const plat::BezierPath& path, int top, int bottom) {
    ui::fillLinear(path, ui::rgbStops({{top, 0}, {bottom, 1}}), -90);
}

// What a strip or back plate shows of a slot. Without a rack every slot reads as empty.
SlotState slotState(const RackView& view, const Rack* rack, int slot);

} // namespace orv::rack::paint
