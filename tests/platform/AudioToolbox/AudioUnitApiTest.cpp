// The Audio Unit API against an in-process fake unit: registration, lookup,
// instances and every dispatched call.
#include <AudioToolbox/AudioToolbox.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/AudioToolbox/FakeUnit.h"

namespace {

// Describes an effect from the fake manufacturer, with flags and mask left at zero. A subtype of 0
// turns the result into a search pattern that matches more than one subtype.
AudioComponentDescription fakeDesc(OSType subtype) {
    return {kAudioUnitType_Effect, subtype, kFakeManufacturer, 0, 0};
}

// Registers a component backed by the in-process factory. The test gives up its reference to the
// name right after registering, so the name that AudioComponentCopyName reports later has to be
// held by the registry.
AudioComponent registerFake(OSType subtype, const char* name = "Fake", UInt32 version = 1) {
    AudioComponentDescription desc = fakeDesc(subtype);
    CFStringRef cfName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    AudioComponent c = AudioComponentRegister(&desc, cfName, version, fakeUnitFactory);
    CFRelease(cfName);
    return c;
}

// Asks the fake which selector it was last called with. The question is itself a GetProperty call,
// so the answer has to be the selector of the call before it. A failed read is reported here as a
// test failure and leaves the -1 in place.
SInt32 lastSelector(AudioUnit unit) {
    SInt32 selector = -1;
    UInt32 size = sizeof selector;
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kFakeLastSelectorProperty, kAudioUnitScope_Global,
                                          0, &selector, &size));
    return selector;
}

// Gives each test a fresh instance of a component that is shared by the whole run.
class FakeUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local registers the component once per process. Registering it again for each
        // test would put several matches in the registry, and the lookup test expects exactly one.
        static AudioComponent component =
            registerFake(kFakeSubtype, "QUORVEL REVUZ: FAKE", 0x10203);
        component_ = component;
        ASSERT_NE(nullptr, component_);
        ASSERT_EQ(noErr, AudioComponentInstanceNew(component_, &unit_));
        ASSERT_NE(nullptr, unit_);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no instance
        // to dispose of.
        if (unit_) {
            EXPECT_EQ(noErr, AudioComponentInstanceDispose(unit_));
        }
    }

    AudioComponent component_ = nullptr;
    AudioUnit unit_ = nullptr;
};

TEST_F(FakeUnitTest, ComponentReportsItsRegistration) {
    EXPECT_EQ(component_, AudioComponentInstanceGetComponent(unit_));

    AudioComponentDescription desc{};
    ASSERT_EQ(noErr, AudioComponentGetDescription(component_, &desc));
    EXPECT_EQ(kFakeSubtype, desc.componentSubType);
    EXPECT_EQ(kFakeManufacturer, desc.componentManufacturer);

    UInt32 version = 0;
    ASSERT_EQ(noErr, AudioComponentGetVersion(component_, &version));
    EXPECT_EQ(0x10203u, version);

    CFStringRef name = nullptr;
    // A name obtained from a Copy function belongs to the caller, hence the release at the end of
    // the test.
    ASSERT_EQ(noErr, AudioComponentCopyName(component_, &name));
    char text[64] = {};
    ASSERT_TRUE(CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8));
    EXPECT_STREQ("QUORVEL REVUZ: FAKE", text);
    CFRelease(name);
}

TEST_F(FakeUnitTest, FindNextTreatsZeroFieldsAsWildcards) {
    AudioComponentDescription exact = fakeDesc(kFakeSubtype);
    AudioComponentDescription anySubtype = fakeDesc(0);
    AudioComponentDescription anything{};
    AudioComponentDescription otherMaker = fakeDesc(kFakeSubtype);
    otherMaker.componentManufacturer = 0x4F746872; // 'Othr'

    // The exact description matches a single component. A search from the start finds it, and a
    // search that continues after it finds nothing more.
    EXPECT_EQ(component_, AudioComponentFindNext(nullptr, &exact));
    EXPECT_EQ(nullptr, AudioComponentFindNext(component_, &exact));
    EXPECT_EQ(nullptr, AudioComponentFindNext(nullptr, &otherMaker));

    // Walking with wildcards passes through this component exactly once.
    for (const auto* desc : {&anySubtype, &anything}) {
        int seen = 0;
        for (AudioComponent c = AudioComponentFindNext(nullptr, desc); c;
             c = AudioComponentFindNext(c, desc)) {
            // Adds 1 when the walk meets the fixture's component. Other tests in the same process
            // may have registered effects of their own, so the total length of the walk is not
            // checked.
            seen += c == component_;
        }
        EXPECT_EQ(1, seen);
    }
    // A lower bound, because the number of registered effects depends on which tests ran before
    // this one.
    EXPECT_GE(AudioComponentCount(&anySubtype), 1u);
}

// Runs the calls as a table on a single unit and asks after each one which selector arrived. The
// rows depend on their order: the input callback is set before rendering, Initialize comes before
// Render, and whatever is added is removed further down.
TEST_F(FakeUnitTest, EveryCallReachesItsSelector) {
    // The size of this struct is what GetPropertyInfo should report: an 8-byte sample rate and
    // eight 4-byte fields make 40 bytes.
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    UInt32 infoSize = 0;
    Boolean writable = false;
    AudioUnitParameterValue value = 0;
    AudioUnitParameterEvent event{};
    event.eventType = kParameterEvent_Immediate;
    // The scheduled value differs from the 0.25 set directly, so the results show which of the two
    // reached the render and which was read back.
    event.eventValues.immediate.value = 0.5f;
    // The lambdas capture nothing, which lets them convert to the plain function pointers that the
    // C interface takes.
    auto listener = [](void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {};
    auto notify = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                     AudioBufferList*) -> OSStatus { return noErr; };
    // Plays the part of the upstream source: it fills the first buffer with 1.0, so each output
    // sample equals the gain that was applied.
    auto input = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                    UInt32 frames, AudioBufferList* io) -> OSStatus {
        for (UInt32 i = 0; i < frames; ++i)
            static_cast<float*>(io->mBuffers[0].mData)[i] = 1.0f;
        return noErr;
    };
    AURenderCallbackStruct callback{input, nullptr};
    float samples[8] = {};
    // One buffer with one channel and 32 bytes, which holds the 8 frames the Render row asks for.
    AudioBufferList buffers{1, {{1, sizeof samples, samples}}};
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;

    AudioUnit u = unit_;
    struct Case {
        const char* call;
        // The calls capture the locals above by reference, so the values they fetch can be checked
        // after the loop.
        std::function<OSStatus()> run;
        SInt16 selector;
    };
    const Case cases[] = {
        {"GetPropertyInfo",
         [&] {
             return AudioUnitGetPropertyInfo(u, kAudioUnitProperty_StreamFormat,
                                             kAudioUnitScope_Output, 0, &infoSize, &writable);
         },
         kAudioUnitGetPropertyInfoSelect},
        {"GetProperty",
         [&] {
             return AudioUnitGetProperty(u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                         0, &format, &size);
         },
         kAudioUnitGetPropertySelect},
        {"SetProperty",
         [&] {
             return AudioUnitSetProperty(u, kAudioUnitProperty_SetRenderCallback,
                                         kAudioUnitScope_Input, 0, &callback, sizeof callback);
         },
         kAudioUnitSetPropertySelect},
        {"AddPropertyListener",
         [&] {
             // The address of size serves only as user data here. A listener is identified by
             // function and user data together, so the removal below passes the same pair.
             return AudioUnitAddPropertyListener(u, kAudioUnitProperty_StreamFormat, listener,
                                                 &size);
         },
         kAudioUnitAddPropertyListenerSelect},
        {"RemovePropertyListenerWithUserData",
         [&] {
             return AudioUnitRemovePropertyListenerWithUserData(u, kAudioUnitProperty_StreamFormat,
                                                                listener, &size);
         },
         kAudioUnitRemovePropertyListenerWithUserDataSelect},
        {"Initialize", [&] { return AudioUnitInitialize(u); }, kAudioUnitInitializeSelect},
        {"SetParameter",
         [&] { return AudioUnitSetParameter(u, 0, kAudioUnitScope_Global, 0, 0.25f, 0); },
         kAudioUnitSetParameterSelect},
        {"GetParameter",
         [&] { return AudioUnitGetParameter(u, 0, kAudioUnitScope_Global, 0, &value); },
         kAudioUnitGetParameterSelect},
        {"ScheduleParameters", [&] { return AudioUnitScheduleParameters(u, &event, 1); },
         kAudioUnitScheduleParametersSelect},
        {"AddRenderNotify", [&] { return AudioUnitAddRenderNotify(u, notify, &size); },
         kAudioUnitAddRenderNotifySelect},
        {"Render", [&] { return AudioUnitRender(u, &flags, &timeStamp, 0, 8, &buffers); },
         kAudioUnitRenderSelect},
        {"RemoveRenderNotify", [&] { return AudioUnitRemoveRenderNotify(u, notify, &size); },
         kAudioUnitRemoveRenderNotifySelect},
        {"Reset", [&] { return AudioUnitReset(u, kAudioUnitScope_Global, 0); },
         kAudioUnitResetSelect},
        {"Uninitialize", [&] { return AudioUnitUninitialize(u); }, kAudioUnitUninitializeSelect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The selector is read straight after the call. Another call on the unit between these two
        // lines would replace the recorded value.
        EXPECT_EQ(noErr, c.run());
        EXPECT_EQ(c.selector, lastSelector(unit_));
    }

    // The values crossed the interface intact.
    EXPECT_EQ(40u, infoSize);
    EXPECT_TRUE(writable);
    EXPECT_EQ(44100.0, format.mSampleRate);
    EXPECT_EQ(0x29u, format.mFormatFlags);
    // GetParameter ran after SetParameter and before ScheduleParameters, so it read 0.25, whereas
    // the later render used the scheduled 0.5.
    EXPECT_EQ(0.25f, value);
    for (float s : samples)
        EXPECT_EQ(0.5f, s); // unit input 1.0 times the scheduled gain
}

TEST_F(FakeUnitTest, PropertyListenersHearChangesUntilRemoved) {
    // Collects what the listener was told. It lives on the stack and is handed over by address, so
    // the listener has to be gone before the test returns.
    struct Heard {
        std::vector<AudioUnitPropertyID> ids;
        AudioUnit unit = nullptr;
    } heard;
    auto listener = [](void* data, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope,
                       AudioUnitElement) {
        auto* h = static_cast<Heard*>(data);
        h->ids.push_back(id);
        h->unit = unit;
    };
    // Two channels of 32 bits with 4 bytes per frame, not 8, because in a non-interleaved format
    // the byte counts describe one channel.
    AudioStreamBasicDescription format{48000, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
    ASSERT_EQ(noErr, AudioUnitAddPropertyListener(unit_, kAudioUnitProperty_StreamFormat, listener,
                                                  &heard));
    ASSERT_EQ(noErr, AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                          kAudioUnitScope_Output, 0, &format, sizeof format));
    // Checked right after the set call without any waiting, so the notice has to arrive before
    // AudioUnitSetProperty returns, and exactly once.
    EXPECT_EQ(std::vector<AudioUnitPropertyID>{kAudioUnitProperty_StreamFormat}, heard.ids);
    // The listener must be given the same handle the host holds, since the host compares or uses
    // it from inside the callback.
    EXPECT_EQ(unit_, heard.unit);

    ASSERT_EQ(noErr, AudioUnitRemovePropertyListenerWithUserData(
                         unit_, kAudioUnitProperty_StreamFormat, listener, &heard));
    ASSERT_EQ(noErr, AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                          kAudioUnitScope_Output, 0, &format, sizeof format));
    // Still the one entry from before the removal, although the second set call succeeded.
    EXPECT_EQ(1u, heard.ids.size());
}

// Provokes three different failures inside the unit and expects each status code to come back as
// the unit gave it, not replaced by a general error.
TEST_F(FakeUnitTest, UnitErrorsPassThroughUnchanged) {
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(kAudioUnitErr_InvalidParameter,
              AudioUnitGetParameter(unit_, 99, kAudioUnitScope_Global, 0, &value));
    // Both output pointers are null, which this call allows. The unknown property ID is what makes
    // it fail.
    EXPECT_EQ(kAudioUnitErr_InvalidProperty,
              AudioUnitGetPropertyInfo(unit_, 9999, kAudioUnitScope_Global, 0, nullptr, nullptr));
    float samples[4] = {};
    AudioBufferList buffers{1, {{1, sizeof samples, samples}}};
    AudioTimeStamp timeStamp{};
    // The fixture creates the unit but does not initialize it, so rendering has to be refused.
    EXPECT_EQ(kAudioUnitErr_Uninitialized,
              AudioUnitRender(unit_, nullptr, &timeStamp, 0, 4, &buffers));
}

// Without an instance there is nothing to dispatch to, so the API itself has to answer. The
// component getter has no status to return and reports null.
TEST(AudioUnitApi, NullUnitIsRejected) {
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(badComponentInstance, AudioUnitInitialize(nullptr));
    EXPECT_EQ(badComponentInstance, AudioUnitGetParameter(nullptr, 0, 0, 0, &value));
    EXPECT_EQ(badComponentInstance, AudioComponentInstanceDispose(nullptr));
    EXPECT_EQ(nullptr, AudioComponentInstanceGetComponent(nullptr));
}

// This fake can be created and disposed of but answers no selector. Opening and closing use their
// own entries in the plug-in interface, so they work while the calls that need a lookup report
// that they are unimplemented.
TEST(AudioUnitApi, SelectorsTheUnitDoesNotAnswerAreUnimplemented) {
    AudioComponent component = registerFake(kFakeNoLookupSubtype);
    AudioUnit unit = nullptr;
    ASSERT_EQ(noErr, AudioComponentInstanceNew(component, &unit));
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(kAudio_UnimplementedError, AudioUnitInitialize(unit));
    EXPECT_EQ(kAudio_UnimplementedError, AudioUnitGetParameter(unit, 0, 0, 0, &value));
    EXPECT_EQ(kAudio_UnimplementedError, AudioUnitReset(unit, 0, 0));
    EXPECT_EQ(noErr, AudioComponentInstanceDispose(unit));
}

// Covers two ways in which creation can fail. When opening fails, a plug-in block already exists
// and must be closed exactly once. In the other case no close is expected.
TEST(AudioUnitApi, FailedInstantiationLeavesNoInstance) {
    struct Case {
        OSType subtype;
        OSStatus expected;
        int closes; // plug-in blocks closed by the failure
    };
    const Case cases[] = {
        {kFakeOpenFailsSubtype, memFullErr, 1},
        {kFakeNoFactorySubtype, kAudioUnitErr_FailedInitialization, 0},
    };
    for (const auto& c : cases) {
        AudioComponent component = registerFake(c.subtype);
        // Starts with a value that is not null, so the null check below proves that the failing
        // call wrote to the output. The pointer is not followed.
        AudioUnit unit = reinterpret_cast<AudioUnit>(&component); // must be cleared
        // The close counter covers the whole process, so only the difference across this one call
        // says something about it.
        int closedBefore = fakeUnitCloseCount();
        EXPECT_EQ(c.expected, AudioComponentInstanceNew(component, &unit));
        EXPECT_EQ(nullptr, unit);
        EXPECT_EQ(c.closes, fakeUnitCloseCount() - closedBefore);
    }
}

// Leaves out each required argument of the registration in turn while the others stay valid, so
// every rejection can be traced to one argument.
TEST(AudioUnitApi, RegistryArgumentErrors) {
    AudioComponentDescription desc = fakeDesc(kFakeSubtype);
    CFStringRef name = CFSTR("Fake");
    EXPECT_EQ(nullptr, AudioComponentRegister(nullptr, name, 1, fakeUnitFactory));
    EXPECT_EQ(nullptr, AudioComponentRegister(&desc, nullptr, 1, fakeUnitFactory));
    EXPECT_EQ(nullptr, AudioComponentRegister(&desc, name, 1, nullptr));

    AudioUnit unit = nullptr;
    CFStringRef copied = nullptr;
    UInt32 version = 0;
    // The output pointers are valid in these four calls, which leaves the null component as the
    // reason for paramErr.
    EXPECT_EQ(paramErr, AudioComponentInstanceNew(nullptr, &unit));
    EXPECT_EQ(paramErr, AudioComponentCopyName(nullptr, &copied));
    EXPECT_EQ(paramErr, AudioComponentGetVersion(nullptr, &version));
    EXPECT_EQ(paramErr, AudioComponentGetDescription(nullptr, &desc));
}

} // namespace
