// Test support for the panel controller and view: a small effect unit opened through the
// component registry (so that panels reach it only through the Audio Unit API) in a panel host
// fixture, with a log of the parameter events a host listener hears.
#pragma once

#include "support/PanelHostFixture.h"
#include "PanelTestUnit.h"
#include "support/ParameterEventLog.h"

#include "framework/au/Dispatch.h"
#include "framework/ui/PanelController.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace orv::ui::paneltest {

using test::describe;
using test::Event;
using test::EventLog;
using test::expectEvents;
using test::kBegin;
using test::kEnd;
using test::kSet;

inline AudioComponent panelTestComponent() {
    static AudioComponent component = [] {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC("Pnlt"), fourCC("Qvrl"), 0, 0};
        return AudioComponentRegister(&d, CFSTR("QUORVEL: PanelTest"), 0x10000,
                                      &orv::Dispatch<PanelTestUnit>::factory);
    }();
    return component;
}

// A fresh HOME (user defaults), no network for the update check, a virtual clock, and one
// test unit with a listener on its parameter events.
class PanelFixture : public test::PanelHostFixture {
protected:
    void SetUp() override {
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(panelTestComponent(), &au), noErr);
        UInt32 size = sizeof unit;
        ASSERT_EQ(AudioUnitGetProperty(au, PanelTestUnit::kSelfProperty, kAudioUnitScope_Global, 0,
                                       &unit, &size),
                  noErr);
        log = std::make_unique<EventLog>(au);
    }

    void TearDown() override {
        log.reset();
        PanelHostFixture::TearDown();
    }

    // A 960 × 330 panel on the test unit.
    std::unique_ptr<PanelController> makePanel() {
        return std::make_unique<PanelController>(au, CGSize{960, 330}, "paneltest");
    }

    void setBypass(bool on) {
        UInt32 v = on ? 1 : 0;
        AudioUnitSetProperty(au, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &v,
                             sizeof v);
    }

    // One host render of 64 stereo frames of silence.
    void render() {
        if (!initialized_) {
            AURenderCallbackStruct cb{&silence, nullptr};
            AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                 &cb, sizeof cb);
            ASSERT_EQ(AudioUnitInitialize(au), noErr);
            initialized_ = true;
        }
        renderBlock(kFrames, buffers_[0].data(), buffers_[1].data());
    }

    PanelTestUnit* unit = nullptr;
    std::unique_ptr<EventLog> log;

private:
    static constexpr UInt32 kFrames = 64;
    static OSStatus silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                            UInt32 frames, AudioBufferList* io) {
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            std::memset(io->mBuffers[c].mData, 0, frames * sizeof(float));
        return noErr;
    }

    bool initialized_ = false;
    std::array<std::array<float, kFrames>, 2> buffers_{};
};

// A control of the given kind bound to a parameter of the test unit, with that parameter's
// range (0..1 for an id the unit lacks).
inline Control control(int32_t type, uint32_t param, CGPoint center, double size) {
    const orv::ParamDef def = param < kParamCount ? panelTestParams()[param] : orv::ParamDef{};
    Control c;
    c.type = type;
    c.paramId = param;
    c.center = center;
    c.size = size;
    c.minValue = def.minValue;
    c.maxValue = def.maxValue;
    c.defaultValue = def.defaultValue;
    c.value = def.defaultValue;
    return c;
}

} // namespace orv::ui::paneltest
