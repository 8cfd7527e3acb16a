// The Testalloc test bundle.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"

// Each process call allocates and frees 64 bytes, while its output stays correct.
ORV_AU_FACTORY(Testalloc, orvtest::TestGainUnit<orvtest::Fault::AllocatesInRender>)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
