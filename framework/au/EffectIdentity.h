// Who an effect bundle is: the facts its folder's orv_add_effect call declares once. The build
// writes them into the effect's generated <Name>Identity.h as orv::<name>::kIdentity, which the
// bundle, the panel and the tests read; the bundle's Info.plist is written from the same call.
#pragma once

#include <cstdint>

namespace orv {

struct EffectIdentity {
    const char* name;             // "Thrusta": the bundle, its target and <Name>Factory
    const char* displayName;      // the component name a host lists
    const char* product;          // the upper-case name: the update check's product key
    char subtype[5];              // the four-character component subtype
    std::uint32_t version;        // major << 16 | minor << 8 | patch
    const char* versionText;      // "major.minor.patch"
    const char* panelKey;         // settings key of the panel
    const char* viewFactoryClass; // "<PRODUCT>_ViewFactory_<stamp>"; empty without a panel
};

} // namespace orv
