// The begin-gesture, value-change and end-gesture events a host listener hears from a unit, and
// ways to print and compare them.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::ui::test {

struct Event {
    AudioUnitEventType type;
    uint32_t param;
    float value = 0; // value changes only
};
inline constexpr AudioUnitEventType kBegin = kAudioUnitEvent_BeginParameterChangeGesture;
inline constexpr AudioUnitEventType kSet = kAudioUnitEvent_ParameterValueChange;
inline constexpr AudioUnitEventType kEnd = kAudioUnitEvent_EndParameterChangeGesture;

// Listens to every parameter of one unit for as long as it lives.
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

} // namespace orv::ui::test
