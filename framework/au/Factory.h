// Defines a bundle's exported factory function in one line:
//   ORV_AU_FACTORY(Thrusta, orv::Thrusta)   // exports ThrustaFactory
// or in two parts, the unit's factory compiled with the unit's code and the bundle's source
// forwarding to it (BundleEntry.h):
//   ORV_AU_UNIT_FACTORY(Thrusta, orv::Thrusta)   // defines orv::bundle::ThrustaUnitFactory
//   ORV_AU_FACTORY_ENTRY(Thrusta)                // exports ThrustaFactory
#pragma once

#include "framework/au/BundleEntry.h"
#include "framework/au/Dispatch.h"

#define ORV_AU_FACTORY(Name, UnitClass)                                                            \
    ORV_AU_UNIT_FACTORY(Name, UnitClass)                                                           \
    ORV_AU_FACTORY_ENTRY(Name)

#define ORV_AU_UNIT_FACTORY(Name, UnitClass)                                                       \
    ORV_AU_DECLARE_UNIT_FACTORY(Name)                                                              \
    AudioComponentPlugInInterface* orv::bundle::Name##UnitFactory(                                 \
        const AudioComponentDescription* desc) {                                                   \
        return ::orv::Dispatch<UnitClass>::factory(desc);                                          \
    }
