// The unit's present preset, read through the Audio Unit API.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orv::ui {

struct PresentPreset {
    int32_t number = -1;
    std::optional<std::string> name; // nothing when the unit gave no name
};

// The present preset of the unit (global scope, element 0); number -1 and no name when the
// read fails.
PresentPreset readPresentPreset(AudioUnit au);

} // namespace orv::ui
