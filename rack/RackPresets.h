// The rack's factory presets.
#pragma once

#include "framework/au/Types.h"

#include <vector>

namespace orv::rack {

// "Empty Rack" first; its values: INPUT, OUTPUT and the eight slot switches.
std::vector<PresetDef> rackFactoryPresets();

} // namespace orv::rack
