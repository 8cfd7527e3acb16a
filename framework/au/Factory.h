// Defines a bundle's exported factory function in one line:
//   ORV_AU_FACTORY(Thrusta, orv::Thrusta)   // exports ThrustaFactory
#pragma once

#include "framework/au/Dispatch.h"

#define ORV_AU_FACTORY(Name, UnitClass)                                                            \
    extern "C" __attribute__((visibility("default")))                                              \
    AudioComponentPlugInInterface* Name##Factory(const AudioComponentDescription* desc) {          \
        return ::orv::Dispatch<UnitClass>::factory(desc);                                          \
    }
