// A bundle whose panel sits in a view bundle of its own: the unit opens and initializes without
// loading any graphics library (this test links only the stand-in's core), and its Cocoa UI
// property names the view bundle, whose class lookup answers the view factory.
#include "support/FourCC.h"

#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <string>

namespace {

bool isLoaded(const char* nameFragment) {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void* fragment) {
                   return info->dlpi_name &&
                                  std::strstr(info->dlpi_name, static_cast<const char*>(fragment))
                              ? 1
                              : 0;
               },
               const_cast<char*>(nameFragment)) != 0;
}

TEST(ViewBundle, UnitLoadsNoGraphicsAndItsPanelIsFoundInTheViewBundle) {
    AudioComponentDescription desc{kAudioUnitType_Effect, orvtest::fourCC("Pnls"),
                                   orvtest::fourCC("Qvrl"), 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    ASSERT_NE(component, nullptr);
    AudioUnit au = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &au), noErr);
    ASSERT_EQ(AudioUnitInitialize(au), noErr);
    for (const char* lib : {"libquorvel-platform.so", "libcairo", "libpango", "libX11", "libcurl"})
        EXPECT_FALSE(isLoaded(lib)) << lib;

    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                   &size),
              noErr);
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(info.mCocoaAUViewBundleLocation, true,
                                                 reinterpret_cast<UInt8*>(path), sizeof path));
    EXPECT_TRUE(std::string(path).ends_with(
        "/SplitPanelTestBundle.component/Contents/Resources/SplitPanelTestBundleView.bundle"))
        << path;

    auto* factory = static_cast<plat::AUCocoaUIBase*>(
        PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, info.mCocoaAUViewClass[0]));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->description(), "QUORVEL REVUZ");
    EXPECT_TRUE(isLoaded("libquorvel-platform.so"));

    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
    AudioUnitUninitialize(au);
    AudioComponentInstanceDispose(au);
}

} // namespace
