// A bundle's exported entry points that only forward to code compiled elsewhere, with the unit's
// and the panel's own code (ORV_AU_UNIT_FACTORY in Factory.h, ORV_UI_VIEW_LOOKUP in
// framework/ui/ViewFactory.h). The bundle's own source then includes neither the unit class nor
// Dispatch nor the panel, and the template code behind them is compiled once per effect:
//
//   ORV_AU_FACTORY_ENTRY(Thrusta)  // exports ThrustaFactory -> orv::bundle::ThrustaUnitFactory
//   ORV_AU_LOOKUP_ENTRY(Thrusta)   // exports QuorvelBundleLookupClass
//                                  //   -> orv::bundle::ThrustaViewLookup
//
// The exported functions must stay in the bundle's own sources: nothing of the static libraries
// a bundle links is exported.
#pragma once

#include <AudioToolbox/AudioComponent.h>
#include <AudioToolbox/BundleLoader.h>

#define ORV_AU_DECLARE_UNIT_FACTORY(Name)                                                          \
    namespace orv::bundle {                                                                        \
    AudioComponentPlugInInterface* Name##UnitFactory(const AudioComponentDescription* desc);       \
    }

#define ORV_AU_DECLARE_VIEW_LOOKUP(Name)                                                           \
    namespace orv::bundle {                                                                        \
    void* Name##ViewLookup(const char* className);                                                 \
    }

#define ORV_AU_FACTORY_ENTRY(Name)                                                                 \
    ORV_AU_DECLARE_UNIT_FACTORY(Name)                                                              \
    extern "C" __attribute__((visibility("default")))                                              \
    AudioComponentPlugInInterface* Name##Factory(const AudioComponentDescription* desc) {          \
        return ::orv::bundle::Name##UnitFactory(desc);                                             \
    }

#define ORV_AU_LOOKUP_ENTRY(Name)                                                                  \
    ORV_AU_DECLARE_VIEW_LOOKUP(Name)                                                               \
    PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char* className) {                     \
        return ::orv::bundle::Name##ViewLookup(className);                                         \
    }
