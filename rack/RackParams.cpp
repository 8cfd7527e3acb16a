/*
 * Builds the rack's parameter table, one ParamDef for each RackParam index, with the gain and
 * meter ranges taken from the constants in RackParams.h.
 */
#include "rack/RackParams.h"

namespace orv::rack {

std::vector<ParamDef> rackParams() {
    static const char* const kSwitchNames[] = {"SLOT 1 IN", "SLOT 2 IN", "SLOT 3 IN", "SLOT 4 IN",
                                               "SLOT 5 IN", "SLOT 6 IN", "SLOT 7 IN", "SLOT 8 IN"};
    std::vector<ParamDef> p(kRackParamCount);
    p[kInput] = {.name = "INPUT",
                 .minValue = -kGainLimitDb,
                 .maxValue = kGainLimitDb,
                 .defaultValue = 0,
                 .unit = kAudioUnitParameterUnit_Decibels};
    // Copied once INPUT is filled in, so both gains share one range and only the name differs.
    p[kOutput] = p[kInput];
    p[kOutput].name = "OUTPUT";
    // The switches occupy indices 2 to 9 although there are six slots. Those with i = 6 and 7 are
    // hidden, not left out, so the entries after them keep their numbers.
    for (unsigned i = 0; i < 8; ++i)
        p[kSlot1In + i] = {.name = kSwitchNames[i],
                           .minValue = 0,
                           .maxValue = 1,
                           .defaultValue = 1,
                           .unit = kAudioUnitParameterUnit_Indexed,
                           .valueStrings = {"Off", "On"},
                           .hidden = i >= kSlotCount};
    // The value counts from 0 and its labels from 1: 0 reads as "1" and 5 as "6".
    p[kSelectedSlot] = {.name = "SELECTED SLOT",
                        .minValue = 0,
                        .maxValue = kSlotCount - 1,
                        .defaultValue = 0,
                        .unit = kAudioUnitParameterUnit_Indexed,
                        .valueStrings = {"1", "2", "3", "4", "5", "6"},
                        .excludeFromPresets = true};
    p[kInLevel] = {.name = "IN LEVEL",
                   .minValue = kMeterFloorDb,
                   .maxValue = kMeterTopDb,
                   .defaultValue = kMeterFloorDb,
                   .unit = kAudioUnitParameterUnit_Decibels,
                   .meter = true};
    p[kOutLevel] = p[kInLevel];
    p[kOutLevel].name = "OUT LEVEL";
    return p;
}

} // namespace orv::rack
