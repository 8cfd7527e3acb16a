// The rack's parameter table: its two gains, the slot switches, the slot its panel shows and the
// two level meters.
#pragma once

#include "framework/au/Types.h"

#include <vector>

namespace orv::rack {

inline constexpr int kSlotCount = 6;

enum RackParam : unsigned {
    kInput,
    kOutput,
    kSlot1In, // slot n's switch is kSlot1In + n - 1; "SLOT 7 IN" and "SLOT 8 IN" act on nothing
    kSlot8In = kSlot1In + 7,
    kSelectedSlot,
    kInLevel,
    kOutLevel,
    kRackParamCount
};

// INPUT and OUTPUT run from -kGainLimitDb to +kGainLimitDb; IN LEVEL and OUT LEVEL read from
// kMeterFloorDb to kMeterTopDb.
inline constexpr float kGainLimitDb = 24.0f;
inline constexpr float kMeterFloorDb = -60.0f;
inline constexpr float kMeterTopDb = 6.0f;

inline unsigned slotSwitch(int slot) {
    return kSlot1In + static_cast<unsigned>(slot);
}

std::vector<ParamDef> rackParams();

} // namespace orv::rack
