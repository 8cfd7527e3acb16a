// Test support for the panel chrome and the presets bar: units with 0, 1 or 5 factory presets
// opened through the component registry, and a fixture with a private HOME, no network, a
// scripted menu presenter and a recording browser.
#pragma once

#include "PassThroughUnit.h"

#include "framework/au/AudioUnitBase.h"
#include "framework/au/Dispatch.h"
#include "framework/ui/PanelController.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/UpdateCheck.h"

#include "platform/AppKit/TempHome.h"
#include "support/FourCC.h"

#include <AppKit/Presenter.h>
#include <AppKit/RunLoop.h>
#include <AppKit/ScriptedPresenter.h>
#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <AppKit/View.h>
#include <AppKit/Workspace.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv::ui::racktest {

inline const char* const kPresetNames[] = {"Preset 0", "Preset 1", "Preset 2", "Preset 3",
                                           "Preset 4"};

// A pass-through unit with one parameter and the first N of the five presets.
template <int N> class PresetUnit : public test::PassThroughUnit {
public:
    PresetUnit(AudioComponentInstance ci, const AudioComponentDescription& d)
        : PassThroughUnit(
              ci, d,
              {.params = {{"GAIN", 0, 10, 0}}, .presets = presets(), .layouts = {{1, 1}, {2, 2}}}) {
    }

private:
    static std::vector<orv::PresetDef> presets() {
        std::vector<orv::PresetDef> p;
        for (int i = 0; i < N; ++i)
            p.push_back({kPresetNames[i], {static_cast<float>(i)}});
        return p;
    }
};

template <int N> AudioComponent presetUnitComponent() {
    static AudioComponent component = [] {
        AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC("Rkt0") + OSType(N),
                                    orvtest::fourCC("Qvrl"), 0, 0};
        return AudioComponentRegister(&d, CFSTR("QUORVEL: RackTest"), 0x10000,
                                      &orv::Dispatch<PresetUnit<N>>::factory);
    }();
    return component;
}

class RackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORV_UPDATE_URL");
        plat::URLSession::shared().setClient(client);
        plat::setPresenter(presenter);
        plat::Workspace::shared().setOpener(browser);
        update::setProduct("THRUSTA", "1.0.3");
    }
    void TearDown() override {
        for (AudioUnit au : units_)
            AudioComponentInstanceDispose(au);
        plat::RunLoop::main().drain();
        plat::setPresenter(nullptr);
        plat::Workspace::shared().setOpener(nullptr);
        plat::URLSession::shared().setClient(nullptr);
    }

    // A new instance of the unit with N factory presets.
    template <int N> AudioUnit openUnit() {
        AudioUnit au = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(presetUnitComponent<N>(), &au), noErr);
        units_.push_back(au);
        return au;
    }

    // The present preset number of a unit.
    static int32_t presentNumber(AudioUnit au) {
        AUPreset p{-1, nullptr};
        UInt32 size = sizeof p;
        AudioUnitGetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &p,
                             &size);
        if (p.presetName) CFRelease(p.presetName);
        return p.presetNumber;
    }
    static void setUserPreset(AudioUnit au, const char* name) {
        AUPreset p{-1, CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8)};
        AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &p,
                             sizeof p);
        CFRelease(p.presetName);
    }

    // Runs the action of the header hot spot with this rectangle, pressed at its centre.
    static void press(PanelController& pc, CGRect r) {
        for (const auto& spot : pc.hotSpots)
            if (CGRectEqualToRect(spot.rect, r)) {
                spot.action(pc, {CGRectGetMidX(r), CGRectGetMidY(r)});
                return;
            }
        ADD_FAILURE() << "no hot spot at " << r.origin.x << "," << r.origin.y;
    }

    orvtest::TempHome home;
    std::shared_ptr<plat::ScriptedURLClient> client = std::make_shared<plat::ScriptedURLClient>();
    std::shared_ptr<plat::ScriptedPresenter> presenter =
        std::make_shared<plat::ScriptedPresenter>();
    std::shared_ptr<plat::RecordingURLOpener> browser =
        std::make_shared<plat::RecordingURLOpener>();

private:
    std::vector<AudioUnit> units_;
};

} // namespace orv::ui::racktest
