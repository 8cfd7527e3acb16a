// Saved states stay byte for byte what earlier builds wrote: the state after each factory preset
// and after a few settings, as XML property lists, against the files in data/.
#include "plugins/compressors/Thrusta/ThrustaParams.h"
#include "support/HostedEffect.h"

#include "plugins/compressors/Thrusta/ThrustaIdentity.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace orv::thrusta;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The unit's class info as the XML a host writes to a preset file.
std::string savedState(AudioUnit au) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    if (!state) return {};
    CFDataRef xml =
        CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)),
                      static_cast<std::size_t>(CFDataGetLength(xml)));
    CFRelease(xml);
    CFRelease(state);
    return bytes;
}

std::string dataFile(std::string name) {
    const char* dir = std::getenv("ORV_TEST_DATA");
    return std::string(dir ? dir : "data") + "/" + name;
}

// "Drum Bus Punch" -> "preset-drum-bus-punch.aupreset".
std::string presetFile(const char* presetName) {
    std::string name = "preset-";
    for (const char* p = presetName; *p; ++p)
        name += *p == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return dataFile(name + ".aupreset");
}

TEST(ThrustaSavedState, FactoryPresetStatesAreUnchanged) {
    const auto presets = factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(presets[i].name);
        orvtest::HostedEffect h(kIdentity.subtype);
        ASSERT_EQ(h.choosePreset(static_cast<SInt32>(i)), noErr);
        EXPECT_EQ(savedState(h.au), readFile(presetFile(presets[i].name)));
    }
}

TEST(ThrustaSavedState, StateAfterSettingsIsUnchanged) {
    orvtest::HostedEffect h(kIdentity.subtype);
    h.set(kThreshold, -33.3f);
    h.set(kAutoGain, 0);
    h.set(kOutput, 5.5f);
    h.set(kMeter, 2);
    EXPECT_EQ(savedState(h.au), readFile(dataFile("settings.aupreset")));
}

} // namespace
