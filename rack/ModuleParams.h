// Reading a hosted unit's factory presets, listed parameters, their names, ranges and value
// strings through the Audio Unit API. Names are compared as UTF-8 texts of at most 511 bytes.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <string>
#include <vector>

namespace orv::rack {

struct ModuleParam {
    AudioUnitParameterID id = 0;
    std::string name;
    float minValue = 0, maxValue = 0;
    std::vector<std::string> valueStrings;
};

// The names of the unit's factory presets, in order; empty when it has none or the read fails.
std::vector<std::string> factoryPresetNames(AudioUnit unit);

// Makes the first factory preset named `name` the unit's present preset; false when none is.
bool applyFactoryPreset(AudioUnit unit, const std::string& name);

// The parameters of the unit's parameter list (hidden ones are not in it), in list order. A
// parameter whose info cannot be read is left out.
std::vector<ModuleParam> readModuleParams(AudioUnit unit);

// The first of `params` named exactly `name`, or null.
const ModuleParam* findParam(const std::vector<ModuleParam>& params, const std::string& name);

// The value a text stands for: the minimum plus the index of the last equal value string, else
// the text read as a number (0 when it is none).
float valueForText(const ModuleParam& param, const std::string& text);

// The index of the last value string equal to `text`, or -1.
int valueStringIndex(const ModuleParam& param, const std::string& text);

} // namespace orv::rack
