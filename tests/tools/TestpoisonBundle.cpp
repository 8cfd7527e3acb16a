// The Testpoison test bundle.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"

// Finite input renders normally; one NaN stays in the feedback until reset.
ORV_AU_FACTORY(Testpoison, orvtest::TestGainUnit<orvtest::Fault::KeepsNonFinite>)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
