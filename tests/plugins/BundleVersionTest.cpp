// Every bundle of the suite carries the version the update check's table gives it: the component
// version hosts read from the registry (the bundle's Info.plist) and, for the effects, the text
// the update check compares the published versions with (the effect's identity). Both come from
// the one VERSION of the bundle's build call.
#include "support/FourCC.h"

#include "plugins/colour/Glimra/GlimraIdentity.h"
#include "plugins/colour/Reelvo/ReelvoIdentity.h"
#include "plugins/compressors/Arcmu/ArcmuIdentity.h"
#include "plugins/compressors/Cellume/CellumeIdentity.h"
#include "plugins/compressors/Gildmu/GildmuIdentity.h"
#include "plugins/compressors/Gluebar/GluebarIdentity.h"
#include "plugins/compressors/Lumivo/LumivoIdentity.h"
#include "plugins/compressors/Pinchar/PincharIdentity.h"
#include "plugins/compressors/Rmsly/RmslyIdentity.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "plugins/equalizers/Hexvan/HexvanIdentity.h"
#include "plugins/equalizers/Polisque/PolisqueIdentity.h"
#include "plugins/equalizers/Valvora/ValvoraIdentity.h"
#include "plugins/mastering/Ceilra/CeilraIdentity.h"
#include "plugins/mastering/Shavlo/ShavloIdentity.h"
#include "plugins/mastering/Unokey/UnokeyIdentity.h"
#include "plugins/space/Echovan/EchovanIdentity.h"
#include "plugins/space/Platura/PlaturaIdentity.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Published {
    const char* pluginKey;
    char subtype[5];
    const char* version;
    const orv::EffectIdentity* identity; // null for the rack
};

// The update check's table of plug-in keys and built-in versions.
const Published kTable[] = {
    {"REELVO", "Rlvo", "1.0.2", &orv::reelvo::kIdentity},
    {"UNOKEY", "Unok", "1.2.1", &orv::unokey::kIdentity},
    {"CEILRA", "Clra", "1.2.2", &orv::ceilra::kIdentity},
    {"HEXVAN", "Hxvn", "1.1.1", &orv::hexvan::kIdentity},
    {"QUORVELRACK", "Qrak", "1.4.1", nullptr},
    {"VALVORA", "Vlvr", "1.0.2", &orv::valvora::kIdentity},
    {"GLIMRA", "Glim", "1.0.1", &orv::glimra::kIdentity},
    {"SHAVLO", "Shvl", "2.0.1", &orv::shavlo::kIdentity},
    {"THRUSTA", "Trsa", "1.0.3", &orv::thrusta::kIdentity},
    {"GILDMU", "Gldm", "1.0.4", &orv::gildmu::kIdentity},
    {"ARCMU", "Arcm", "1.0.4", &orv::arcmu::kIdentity},
    {"RMSLY", "Rmsl", "1.0.4", &orv::rmsly::kIdentity},
    {"PINCHAR", "Pnch", "1.0.3", &orv::pinchar::kIdentity},
    {"LUMIVO", "Lumv", "1.0.3", &orv::lumivo::kIdentity},
    {"PLATURA", "Ptra", "1.0.2", &orv::platura::kIdentity},
    {"CELLUME", "Cllm", "1.0.3", &orv::cellume::kIdentity},
    {"GLUEBAR", "Glub", "1.0.3", &orv::gluebar::kIdentity},
    {"ECHOVAN", "Echv", "1.0.1", &orv::echovan::kIdentity},
    {"POLISQUE", "Plsq", "1.0.1", &orv::polisque::kIdentity},
};

// "1.0.3" as the registry's packed version, major << 16 | minor << 8 | patch.
UInt32 packed(const char* text) {
    unsigned major = 0, minor = 0, patch = 0;
    EXPECT_EQ(std::sscanf(text, "%u.%u.%u", &major, &minor, &patch), 3) << text;
    return major << 16 | minor << 8 | patch;
}

TEST(BundleVersions, EveryBundleCarriesTheVersionOfTheUpdateChecksTable) {
    for (const Published& p : kTable) {
        SCOPED_TRACE(p.pluginKey);
        AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC(p.subtype),
                                    orvtest::fourCC("Qvrl"), 0, 0};
        AudioComponent component = AudioComponentFindNext(nullptr, &d);
        ASSERT_NE(component, nullptr) << "not found in AU_COMPONENT_PATH";
        UInt32 version = 0;
        ASSERT_EQ(AudioComponentGetVersion(component, &version), noErr);
        EXPECT_EQ(version, packed(p.version));
        if (p.identity) {
            EXPECT_EQ(std::string(p.identity->product), p.pluginKey);
            EXPECT_EQ(std::string(p.identity->versionText), p.version);
        }
    }
}

} // namespace
