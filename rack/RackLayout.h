// Where things sit on the rack view's front strip, in points from the strip's left edge (the view
// centres the strip; painting adds the offset, the mouse takes it off): the top bar's emblem,
// update badge and buttons, the INPUT and OUTPUT knobs and the six slot strips. The painting and
// the mouse handling both read it.
#pragma once

#include <AppKit/Geometry.h>

namespace orv::rack::layout {

inline constexpr CGRect kEmblem{{192, 9}, {54, 18}};
inline constexpr CGRect kUpdate{{250, 8}, {62, 20}};
inline constexpr CGRect kPrev{{318, 7}, {24, 22}};
inline constexpr CGRect kPreset{{346, 7}, {268, 22}};
inline constexpr CGRect kNext{{618, 7}, {24, 22}};
inline constexpr CGRect kLoad{{660, 7}, {64, 22}};
inline constexpr CGRect kSave{{730, 7}, {64, 22}};
inline constexpr CGRect kResetSize{{812, 7}, {108, 22}};

// Centres of the INPUT and OUTPUT knobs.
inline constexpr CGPoint kKnobs[2] = {{44, 82}, {916, 82}};

// Slot strips, and the rear's back plates below them, share their x and width.
inline constexpr double kSlotX = 96, kSlotPitch = 386.0 / 3, kSlotW = 374.0 / 3;
inline constexpr double kSlotY = 46, kSlotH = 88;

inline constexpr double slotX(int slot) {
    return kSlotX + kSlotPitch * slot;
}
inline constexpr CGRect slotRect(int slot) {
    return {{slotX(slot), kSlotY}, {kSlotW, kSlotH}};
}

} // namespace orv::rack::layout
