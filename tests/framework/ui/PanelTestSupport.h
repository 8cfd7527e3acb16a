// Test support for the panel controller and view: a small effect unit opened through the
// component registry (so that panels reach it only through the Audio Unit API), a log of the
// parameter events a host listener hears, and a fixture with a private HOME, a virtual run-loop
// clock and no network.
#pragma once

#include "PanelTestUnit.h"

#include "framework/au/Dispatch.h"
#include "framework/ui/PanelController.h"

#include <AppKit/Clock.h>
#include <AppKit/RunLoop.h>
#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orv::ui::paneltest {

// The begin-gesture, value-change and end-gesture events a host listener hears.
struct Event {
    AudioUnitEventType type;
    uint32_t param;
    float value = 0; // value changes only
};
inline constexpr AudioUnitEventType kBegin = kAudioUnitEvent_BeginParameterChangeGesture;
inline constexpr AudioUnitEventType kSet = kAudioUnitEvent_ParameterValueChange;
inline constexpr AudioUnitEventType kEnd = kAudioUnitEvent_EndParameterChangeGesture;

class EventLog {
public:
    explicit EventLog(AudioUnit au) {
        AUEventListenerCreate(&EventLog::proc, this, &listener_);
        for (AudioUnitEventType t : {kBegin, kSet, kEnd}) {
            AudioUnitEvent e{};
            e.mEventType = t;
            e.mArgument.parameter = {au, kAUParameterListener_AnyParameter, kAudioUnitScope_Global,
                                     0};
            AUEventListenerAddEventType(listener_, nullptr, &e);
        }
    }
    ~EventLog() { AUListenerDispose(listener_); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<Event> events;
    void clear() { events.clear(); }

private:
    static void proc(void* self, void*, const AudioUnitEvent* e, UInt64,
                     AudioUnitParameterValue v) {
        static_cast<EventLog*>(self)->events.push_back(
            {e->mEventType, e->mArgument.parameter.mParameterID, e->mEventType == kSet ? v : 0.0f});
    }
    AUEventListenerRef listener_ = nullptr;
};

inline std::string describe(const std::vector<Event>& events) {
    std::string s;
    for (const Event& e : events) {
        s += e.type == kBegin ? "begin " : e.type == kEnd ? "end " : "set ";
        s += std::to_string(e.param);
        if (e.type == kSet) {
            s += "=";
            s += std::to_string(e.value);
        }
        s += "; ";
    }
    return s;
}

// The events must match in order, kind and parameter; values to within a millionth of the
// parameter's scale.
inline void expectEvents(const std::vector<Event>& got, const std::vector<Event>& want) {
    SCOPED_TRACE("heard: " + describe(got) + " expected: " + describe(want));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << "event " << i;
        EXPECT_EQ(got[i].param, want[i].param) << "event " << i;
        EXPECT_NEAR(got[i].value, want[i].value, 1e-6 * std::max(1.0f, std::fabs(want[i].value)))
            << "event " << i;
    }
}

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
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("ORV_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home_ = std::filesystem::path(tmp ? tmp : "/tmp/orv-panel-tests") /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        plat::UserDefaults::resetStandard();
        plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());
        clock = std::make_shared<plat::VirtualClock>(1000);
        plat::RunLoop::main().setClock(clock);

        ASSERT_EQ(AudioComponentInstanceNew(panelTestComponent(), &au), noErr);
        UInt32 size = sizeof unit;
        ASSERT_EQ(AudioUnitGetProperty(au, PanelTestUnit::kSelfProperty, kAudioUnitScope_Global, 0,
                                       &unit, &size),
                  noErr);
        log = std::make_unique<EventLog>(au);
    }

    void TearDown() override {
        log.reset();
        if (au) AudioComponentInstanceDispose(au);
        plat::RunLoop::main().drain();
    }

    // A 960 × 330 panel on the test unit.
    std::unique_ptr<PanelController> makePanel() {
        return std::make_unique<PanelController>(au, CGSize{960, 330}, "paneltest");
    }

    void setParameter(uint32_t id, float v) {
        AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, v, 0);
    }
    float parameter(uint32_t id) const {
        AudioUnitParameterValue v = 0;
        AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v);
        return v;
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
        struct {
            UInt32 count = 2;
            AudioBuffer buffers[2];
        } list;
        for (int c = 0; c < 2; ++c)
            list.buffers[c] = {1, sizeof(float) * kFrames, buffers_[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = sampleTime_;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        sampleTime_ += kFrames;
        ASSERT_EQ(
            AudioUnitRender(au, &flags, &ts, 0, kFrames, reinterpret_cast<AudioBufferList*>(&list)),
            noErr);
    }

    AudioUnit au = nullptr;
    PanelTestUnit* unit = nullptr;
    std::shared_ptr<plat::VirtualClock> clock;
    std::unique_ptr<EventLog> log;

private:
    static constexpr UInt32 kFrames = 64;
    static OSStatus silence(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                            UInt32 frames, AudioBufferList* io) {
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
            std::memset(io->mBuffers[c].mData, 0, frames * sizeof(float));
        return noErr;
    }

    std::filesystem::path home_;
    bool initialized_ = false;
    double sampleTime_ = 0;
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
