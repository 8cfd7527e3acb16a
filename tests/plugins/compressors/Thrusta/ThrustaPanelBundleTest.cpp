// A host finds Thrusta's panel through the bundle: the unit's Cocoa UI property names the view
// factory, which the bundle's class lookup resolves and which makes the 960 × 330 panel.
#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr OSType fourCC(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

std::string text(CFStringRef s) {
    char buf[256] = {};
    if (s) CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
    return buf;
}

TEST(ThrustaPanelBundle, CocoaUIPropertyLeadsToThePanel) {
    const char* tmp = std::getenv("ORV_TEST_TMP");
    const std::filesystem::path home = std::filesystem::path(tmp ? tmp : "/tmp") / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    plat::UserDefaults::resetStandard();
    // The panel's update check stays off the network.
    setenv("ORV_UPDATE_URL", "http://127.0.0.1:9/version.json", 1);
    plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());

    AudioComponentDescription desc{kAudioUnitType_Effect, fourCC("Trsa"), fourCC("Qvrl"), 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(component, nullptr) << "Thrusta not found in AU_COMPONENT_PATH";
    AudioUnit au = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &au), noErr);

    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                   &size),
              noErr);
    EXPECT_EQ(text(info.mCocoaAUViewClass[0]), "THRUSTA_ViewFactory_20261107203119");
    auto* factory = static_cast<plat::AUCocoaUIBase*>(
        PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, info.mCocoaAUViewClass[0]));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->description(), "QUORVEL REVUZ");

    std::shared_ptr<plat::View> view = factory->uiViewForAudioUnit(au, {100, 100});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));

    view.reset();
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
    AudioComponentInstanceDispose(au);
}

} // namespace
