// A host's way to a bundle's panel: an effect of the suite opened from the bundles on
// AU_COMPONENT_PATH, its Cocoa UI property read, and the view factory that property names
// resolved through the bundle's class lookup. The process gets a HOME under ORV_TEST_TMP, fresh
// user defaults and a URL session that stays off the network; the unit and the property's
// references are released at the end.
#pragma once

#include "support/FourCC.h"

#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace orvtest {

class CocoaViewHost {
public:
    CocoaViewHost() {
        const char* tmp = std::getenv("ORV_TEST_TMP");
        const std::filesystem::path home = std::filesystem::path(tmp ? tmp : "/tmp") / "home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        plat::UserDefaults::resetStandard();
        plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());
    }
    ~CocoaViewHost() {
        if (info.mCocoaAUViewBundleLocation) CFRelease(info.mCocoaAUViewBundleLocation);
        if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
        if (au) AudioComponentInstanceDispose(au);
    }
    CocoaViewHost(const CocoaViewHost&) = delete;
    CocoaViewHost& operator=(const CocoaViewHost&) = delete;

    // Opens the suite's effect `subtype` and reads its Cocoa UI property (fatal failures on the
    // way: call it under ASSERT_NO_FATAL_FAILURE).
    void open(const char (&subtype)[5]) {
        AudioComponentDescription desc{kAudioUnitType_Effect, fourCC(subtype), fourCC("Qvrl"), 0,
                                       0};
        AudioComponent component = AudioComponentFindNext(nullptr, &desc);
        ASSERT_NE(component, nullptr) << "'" << subtype << "' not found in AU_COMPONENT_PATH";
        ASSERT_EQ(AudioComponentInstanceNew(component, &au), noErr);
        UInt32 size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                       &info, &size),
                  noErr);
    }

    // The view factory's class name as the property gives it.
    std::string viewClassName() const {
        char buf[256] = {};
        if (info.mCocoaAUViewClass[0])
            CFStringGetCString(info.mCocoaAUViewClass[0], buf, sizeof buf, kCFStringEncodingUTF8);
        return buf;
    }

    // A class of the bundle the property names, as its class lookup answers it.
    void* lookupClass(CFStringRef className) const {
        return PlatBundleLookupClass(info.mCocoaAUViewBundleLocation, className);
    }
    plat::AUCocoaUIBase* factory() const {
        return static_cast<plat::AUCocoaUIBase*>(lookupClass(info.mCocoaAUViewClass[0]));
    }

    AudioUnit au = nullptr;
    AudioUnitCocoaViewInfo info{};
};

} // namespace orvtest
