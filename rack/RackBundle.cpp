// What the rack's bundle exports: its factory function QuorvelRackFactory and the class lookup.
#include "framework/au/Factory.h"
#include "rack/Rack.h"

#include <AudioToolbox/BundleLoader.h>

ORV_AU_FACTORY(QuorvelRack, orv::rack::Rack)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
