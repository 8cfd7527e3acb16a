// A font an effect ships among its resources: the build copies it into the component's Resources
// folder, and the panel, whose code sits in the view bundle inside that folder, registers it from
// there when it opens.
#include "support/FourCC.h"

#include <AppKit/Font.h>
#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ViewBundleFonts, ThePanelRegistersTheFontsTheBuildCopiedIntoTheComponent) {
    const char* face = "QuorvelTestBlocks-Regular";
    ASSERT_FALSE(plat::Font::exists(face));
    AudioComponentDescription desc{kAudioUnitType_Effect, orvtest::fourCC("Pnls"),
                                   orvtest::fourCC("Qvrl"), 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(component, nullptr);
    AudioUnit au = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &au), noErr);
    ASSERT_EQ(AudioUnitInitialize(au), noErr);
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                   &size),
              noErr);
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(info.mCocoaAUViewBundleLocation, true,
                                                 reinterpret_cast<UInt8*>(path), sizeof path));
    // <component>/Contents/Resources/<Name>View.bundle: the font lies beside the view bundle.
    const std::filesystem::path componentResources = std::filesystem::path(path).parent_path();
    EXPECT_TRUE(std::filesystem::exists(componentResources / "QuorvelTestBlocks.ttf"));

    auto* factory = static_cast<plat::AUCocoaUIBase*>(
        PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, info.mCocoaAUViewClass[0]));
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(plat::Font::exists(face)) << "registered before the panel opened";
    auto view = factory->uiViewForAudioUnit(au, {960, 330});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(plat::Font::exists(face));
    const auto font = plat::Font::named(face, 12);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->familyName(), "QuorvelTestBlocks");

    view.reset();
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
    AudioUnitUninitialize(au);
    AudioComponentInstanceDispose(au);
}

} // namespace
