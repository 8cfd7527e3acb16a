// A host finds a bundle's panel through the unit's Cocoa UI property: the bundle location and
// the view-factory class name, resolved by the bundle's class lookup into the factory object.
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

TEST(PanelViewFactory, CocoaUIPropertyLeadsToTheBundlesFactoryAndView) {
    const char* tmp = std::getenv("ORV_TEST_TMP");
    const std::filesystem::path home = std::filesystem::path(tmp ? tmp : "/tmp") / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    plat::UserDefaults::resetStandard();
    plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());

    AudioComponentDescription desc{kAudioUnitType_Effect, fourCC("Pnlb"), fourCC("Qvrl"), 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(component, nullptr) << "the test bundle is on AU_COMPONENT_PATH";
    AudioUnit au = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &au), noErr);

    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                   &size),
              noErr);
    EXPECT_EQ(text(info.mCocoaAUViewClass[0]), "PANELTEST_ViewFactory_20260101000000");

    auto* factory = static_cast<plat::AUCocoaUIBase*>(
        PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, info.mCocoaAUViewClass[0]));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->description(), "QUORVEL REVUZ");
    EXPECT_EQ(factory->interfaceVersion(), 0u);
    EXPECT_EQ(PlatBundleLookupClass(info.mCocoaAUViewBundleLocation,
                                    CFSTR("PANELTEST_ViewFactory_20260101000000_View")),
              nullptr);

    // The panel decides its own size.
    std::shared_ptr<plat::View> view = factory->uiViewForAudioUnit(au, {100, 100});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));
    EXPECT_TRUE(view->isFlipped());
    EXPECT_NE(factory->uiViewForAudioUnit(au, {100, 100}), view) << "a new view every time";

    view.reset();
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
    AudioComponentInstanceDispose(au);
}

} // namespace
