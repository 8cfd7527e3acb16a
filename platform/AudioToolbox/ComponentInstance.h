// The record behind an AudioComponentInstance (internal to the stand-in).
#pragma once

#include <AudioToolbox/AudioComponent.h>

struct ComponentInstanceRecord {
    AudioComponentPlugInInterface* plugin = nullptr;
    AudioComponent component = nullptr;
};
