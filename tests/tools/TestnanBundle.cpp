// The Testnan test bundle.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"

// NaN replaces each output sample, whatever the input and gain are.
ORV_AU_FACTORY(Testnan, orvtest::TestGainUnit<orvtest::Fault::OutputsNaN>)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
