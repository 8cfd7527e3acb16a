// The Testgain test bundle.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"

// No fault branch is compiled in, so the output follows the parameters.
ORV_AU_FACTORY(Testgain, orvtest::TestGainUnit<orvtest::Fault::None>)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
