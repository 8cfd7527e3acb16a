// A test bundle: the fake unit behind an exported factory, and a class lookup
// entry that knows one view-factory class name.
#include <cstring>

#include "platform/AudioToolbox/FakeUnit.h"

PLAT_BUNDLE_EXPORT AudioComponentPlugInInterface*
ORV_TEST_FACTORY(const AudioComponentDescription* desc) {
    return fakeUnitFactory(desc);
}

PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char* className) {
    static int viewFactoryClass;
    return std::strcmp(className, ORV_TEST_VIEW_CLASS) == 0 ? &viewFactoryClass : nullptr;
}
