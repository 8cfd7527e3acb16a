// The Testcrash test bundle.
#include "TestGainUnit.h"

#include "framework/au/Factory.h"

// The signal is raised at the start of process, before any output.
ORV_AU_FACTORY(Testcrash, orvtest::TestGainUnit<orvtest::Fault::CrashesInRender>)

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
