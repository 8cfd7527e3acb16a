// Parameter changes and gestures reach registered listeners in order.
#include <AudioToolbox/AudioToolbox.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AudioToolbox/FakeUnit.h"

namespace {

// Objects that registrations name; compared by address.
char kHost[] = "host";
char kPanel[] = "panel";
char kAny[] = "any";
char kTwo[] = "two";

// Both listeners of the fixture write to one log, which makes the order between them visible.
struct Log {
    std::vector<std::string> lines;
};

// Reads object as text, so a registration using this callback must name one of the char arrays
// above and not null. std::to_string prints six decimals, hence "0.250000" in the expectations.
void onParameter(void* refCon, void* object, const AudioUnitParameter* p,
                 AudioUnitParameterValue value) {
    auto* log = static_cast<Log*>(refCon);
    log->lines.push_back(std::string(static_cast<const char*>(object)) + " value " +
                         std::to_string(p->mParameterID) + "=" + std::to_string(value));
}

void onEvent(void* refCon, void* object, const AudioUnitEvent* e, UInt64,
             AudioUnitParameterValue value) {
    // Indexed by the event type, so the order must follow the values of the AudioUnitEventType
    // constants, 0 to 3.
    static const char* kTypes[] = {"value", "begin", "end", "property"};
    auto* log = static_cast<Log*>(refCon);
    std::string line =
        std::string(static_cast<const char*>(object)) + " " + kTypes[e->mEventType] + " ";
    // mArgument is a union, and the event type decides which member may be read. Property events
    // carry no value worth logging.
    if (e->mEventType == kAudioUnitEvent_PropertyChange) {
        line += std::to_string(e->mArgument.property.mPropertyID);
    } else {
        line += std::to_string(e->mArgument.parameter.mParameterID) + "=" + std::to_string(value);
    }
    log->lines.push_back(line);
}

class ParameterListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A static initializer registers the component once per process, while each test still
        // gets its own unit instance and so fresh parameter values.
        static AudioComponent component = [] {
            AudioComponentDescription desc{kAudioUnitType_Effect, kFakeSubtype, kFakeManufacturer,
                                           0, 0};
            return AudioComponentRegister(&desc, CFSTR("Fake"), 1, fakeUnitFactory);
        }();
        ASSERT_EQ(noErr, AudioComponentInstanceNew(component, &unit_));
        // Created before the event listener. The expected order in the gesture test matches this
        // order of creation.
        ASSERT_EQ(noErr, AUListenerCreate(onParameter, &log_, &parameterListener_));
        ASSERT_EQ(noErr, AUEventListenerCreate(onEvent, &log_, &eventListener_));
    }
    void TearDown() override {
        // Listeners go before the unit, so no registration outlives the instance it refers to.
        EXPECT_EQ(noErr, AUListenerDispose(parameterListener_));
        EXPECT_EQ(noErr, AUListenerDispose(eventListener_));
        EXPECT_EQ(noErr, AudioComponentInstanceDispose(unit_));
    }

    AudioUnitParameter param(AudioUnitParameterID id) const {
        return {unit_, id, kAudioUnitScope_Global, 0};
    }
    // Fits gesture and value events only. A property event needs the other union member, so the
    // property test fills its own.
    AudioUnitEvent event(AudioUnitEventType type, AudioUnitParameterID id) const {
        AudioUnitEvent e{};
        e.mEventType = type;
        e.mArgument.parameter = param(id);
        return e;
    }
    // Subscribes the event listener to one parameter's begin, value and end events. Each type
    // needs a registration of its own.
    void listenToGestures(AudioUnitParameterID id) {
        for (auto type :
             {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
              kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent e = event(type, id);
            ASSERT_EQ(noErr, AUEventListenerAddEventType(eventListener_, kHost, &e));
        }
    }

    AudioUnit unit_ = nullptr;
    Log log_;
    AUParameterListenerRef parameterListener_ = nullptr;
    AUEventListenerRef eventListener_ = nullptr;
};

TEST_F(ParameterListenerTest, GestureAndValueChangesArriveInOrder) {
    // Registered before the panel, yet "panel" precedes "host" for each value in the expected log,
    // so registration order across listeners doesn't decide.
    listenToGestures(1);
    AudioUnitParameter p1 = param(1);
    ASSERT_EQ(noErr, AUListenerAddParameter(parameterListener_, kPanel, &p1));

    AudioUnitEvent begin = event(kAudioUnitEvent_BeginParameterChangeGesture, 1);
    AudioUnitEvent end = event(kAudioUnitEvent_EndParameterChangeGesture, 1);
    ASSERT_EQ(noErr, AUEventListenerNotify(nullptr, nullptr, &begin));
    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p1, 0.25f, 0));
    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p1, 7.0f, 0)); // the unit clamps to 1
    ASSERT_EQ(noErr, AUEventListenerNotify(nullptr, nullptr, &end));

    // The begin event shows 0 because parameter 1 starts there. The set to 7 is heard as 1, so
    // listeners get the value the unit stored and not the one requested, and the end event shows
    // that same 1.
    const std::vector<std::string> expected = {
        "host begin 1=0.000000",  "panel value 1=0.250000", "host value 1=0.250000",
        "panel value 1=1.000000", "host value 1=1.000000",  "host end 1=1.000000",
    };
    EXPECT_EQ(expected, log_.lines);

    AudioUnitParameterValue stored = 0;
    ASSERT_EQ(noErr, AudioUnitGetParameter(unit_, 1, kAudioUnitScope_Global, 0, &stored));
    EXPECT_EQ(1.0f, stored);
}

TEST_F(ParameterListenerTest, RegistrationsSelectWhatIsHeard) {
    // The wildcard id makes this registration match every parameter of the unit, including those
    // that also have one of their own.
    AudioUnitParameter any = param(kAUParameterListener_AnyParameter);
    AudioUnitParameter p2 = param(2);
    ASSERT_EQ(noErr, AUListenerAddParameter(parameterListener_, kAny, &any));
    ASSERT_EQ(noErr, AUListenerAddParameter(parameterListener_, kTwo, &p2));

    AudioUnitParameter p3 = param(3);
    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p3, 0.5f, 0));
    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p2, 0.75f, 0));
    // The sender does not hear its own change through the registration it names.
    ASSERT_EQ(noErr, AUParameterSet(parameterListener_, kTwo, &p2, 0.5f, 0));
    // A failed set tells nobody.
    AudioUnitParameter bad = param(99);
    // FakeUnit has parameters 0 to 3, so it refuses 99 and no line is logged.
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, AUParameterSet(nullptr, nullptr, &bad, 0.5f, 0));
    // Notify reports the value the unit holds.
    ASSERT_EQ(noErr, AUParameterListenerNotify(nullptr, nullptr, &p3));
    ASSERT_EQ(noErr, AUListenerRemoveParameter(parameterListener_, kAny, &any));
    ASSERT_EQ(noErr, AUParameterListenerNotify(nullptr, nullptr, &p2));

    // Setting 3 gives one line and setting 2 gives two. The set naming kTwo as sender gives one,
    // because kAny still hears it although it belongs to the same listener. The failed set gives
    // none and the notify for 3 gives one. Once kAny is removed, the notify for 2 reaches only
    // kTwo, with the 0.5 stored earlier, for six in all.
    const std::vector<std::string> expected = {
        "any value 3=0.500000", "any value 2=0.750000", "two value 2=0.750000",
        "any value 2=0.500000", "any value 3=0.500000", "two value 2=0.500000",
    };
    EXPECT_EQ(expected, log_.lines);
}

TEST_F(ParameterListenerTest, PropertyChangeEventsMatchTheirProperty) {
    AudioUnitEvent latency{};
    latency.mEventType = kAudioUnitEvent_PropertyChange;
    latency.mArgument.property = {unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0};
    ASSERT_EQ(noErr, AUEventListenerAddEventType(eventListener_, kHost, &latency));

    // Differs from the registered event in the property id alone and is sent first, so too loose a
    // match would show up as an extra line.
    AudioUnitEvent tail = latency;
    tail.mArgument.property.mPropertyID = kAudioUnitProperty_TailTime;
    ASSERT_EQ(noErr, AUEventListenerNotify(nullptr, nullptr, &tail));
    ASSERT_EQ(noErr, AUEventListenerNotify(nullptr, nullptr, &latency));
    // 12 is the numeric id of kAudioUnitProperty_Latency.
    EXPECT_EQ(std::vector<std::string>{"host property 12"}, log_.lines);
}

TEST_F(ParameterListenerTest, ListenerDisposedDuringNotificationIsNotCalledAgain) {
    struct Self {
        AUParameterListenerRef listener = nullptr;
        int calls = 0;
    } self;
    // Captures nothing, so it converts to a plain callback pointer; its state travels through
    // refCon.
    auto disposeSelf = [](void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
        auto* s = static_cast<Self*>(refCon);
        ++s->calls;
        AUListenerDispose(s->listener);
    };
    ASSERT_EQ(noErr, AUListenerCreate(disposeSelf, &self, &self.listener));
    // Both registrations match parameter 0, so a single set would normally call the listener
    // twice.
    AudioUnitParameter p0 = param(0), any = param(kAUParameterListener_AnyParameter);
    ASSERT_EQ(noErr, AUListenerAddParameter(self.listener, nullptr, &p0));
    ASSERT_EQ(noErr, AUListenerAddParameter(self.listener, nullptr, &any));

    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p0, 0.5f, 0));
    ASSERT_EQ(noErr, AUParameterSet(nullptr, nullptr, &p0, 0.25f, 0));
    // The first call disposes the listener, which must silence the second registration within the
    // same set as well as the whole second set.
    EXPECT_EQ(1, self.calls);
    // The handle is no longer known, so disposing it again is an error. It also means the test has
    // nothing left to clean up.
    EXPECT_EQ(paramErr, AUListenerDispose(self.listener));
}

// Needs no unit, so it stays outside the fixture. Both failed creations leave nothing to dispose.
TEST(ParameterListenerArguments, InvalidArgumentsAreRejected) {
    AUParameterListenerRef listener = nullptr;
    EXPECT_EQ(paramErr, AUListenerCreate(nullptr, nullptr, &listener));
    EXPECT_EQ(paramErr, AUEventListenerCreate(nullptr, nullptr, &listener));
    EXPECT_EQ(paramErr, AUParameterSet(nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(paramErr, AUParameterListenerNotify(nullptr, nullptr, nullptr));
    AudioUnitEvent unknown{};
    // Lies outside the four known event types, 0 to 3.
    unknown.mEventType = 7;
    EXPECT_EQ(paramErr, AUEventListenerNotify(nullptr, nullptr, &unknown));
    AudioUnitParameter p{};
    EXPECT_EQ(paramErr, AUListenerAddParameter(nullptr, nullptr, &p));
}

} // namespace
