#include "framework/au/Factory.h"
#include "plugins/colour/Reelvo/Reelvo.h"

ORV_AU_FACTORY(Reelvo, orv::Reelvo)

// No panel yet: the bundle hands out no view classes.
PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
