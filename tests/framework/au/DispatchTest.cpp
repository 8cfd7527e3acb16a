// The plug-in interface: factory block, Open and Close, Lookup and the selector
// handlers that do their own work (Initialize, Reset, listeners, render
// notifications, ScheduleParameters, MIDI).
#include "TestUnits.h"

#include <AppKit/RunLoop.h>

using namespace orvtest;

namespace {

// A unit opened straight through its Dispatch block, for the selectors the host
// API of the platform does not call (RemovePropertyListener, MIDIEvent, SysEx).
template <typename T> struct Direct {
    using D = orv::Dispatch<T>;
    AudioComponentPlugInInterface* iface;
    // Kept instead of checked, because one test opens a unit whose constructor throws and expects
    // the error.
    OSStatus openResult;

    // Does by hand what the host does: asks the factory for a block, then opens it. The subtype
    // "Drct" is what a later test looks for in the unit.
    explicit Direct(OSType type = kEffect) {
        const AudioComponentDescription d{type, fourCC("Drct"), kManufacturer, 0, 0};
        iface = D::factory(&d);
        openResult = iface->Open(iface, nullptr);
    }
    // Closes the block even when Open failed, since the block exists from the factory call
    // onwards.
    ~Direct() { iface->Close(iface); }
    // The host sees only the interface pointer, but it points at the start of the Block, which
    // also holds the unit. The result is null when Open failed.
    T* unit() const { return reinterpret_cast<typename D::Block*>(iface)->instance; }
    // Looks the selector up and calls it with the interface as its first argument, as a host
    // would. Proc has to be the selector's real signature, because the cast checks nothing, and
    // the selector has to be one that Lookup answers.
    template <typename Proc, typename... A> OSStatus call(SInt16 selector, A... args) {
        return reinterpret_cast<Proc>(iface->Lookup(selector))(iface, args...);
    }
};

// The second list covers the gaps inside the table and the values on either side of its two
// ranges, such as 256 and 259 around 257 and 258, plus 0 and -1.
TEST(Dispatch, LookupAnswersTheSelectorTableOnly) {
    const SInt16 answered[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18, 257, 258};
    const SInt16 unanswered[] = {0, 8, 12, 13, 19, 20, 256, 259, -1};
    for (SInt16 s : answered)
        EXPECT_NE(orv::Dispatch<TestUnit>::Lookup(s), nullptr) << "selector " << s;
    for (SInt16 s : unanswered)
        EXPECT_EQ(orv::Dispatch<TestUnit>::Lookup(s), nullptr) << "selector " << s;
}

// The subtype given to the factory must reappear in the class info, which shows that the
// description reached the unit's constructor.
TEST(Dispatch, FactoryCopiesTheDescriptionAndOpenBuildsTheUnitFromIt) {
    Direct<TestUnit> u;
    ASSERT_EQ(u.openResult, noErr);
    ASSERT_NE(u.unit(), nullptr);
    CFDictionaryRef info = u.unit()->copyClassInfo();
    SInt32 subtype = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(info, CFSTR("subtype"))),
                     kCFNumberSInt32Type, &subtype);
    EXPECT_EQ(static_cast<OSType>(subtype), fourCC("Drct"));
    // copyClassInfo gives the caller a reference of its own, so the test releases it.
    CFRelease(info);
}

// An exception must not cross the plug-in's C interface, so Open is expected to turn it into
// memFullErr and leave no unit. The second half takes the same failure through the component API,
// where the host must get an error and a null instance.
TEST(Dispatch, ThrowingConstructorAnswersMemFullAndCloseFreesOnlyTheBlock) {
    Direct<ThrowingUnit> u;
    EXPECT_EQ(u.openResult, memFullErr);
    EXPECT_EQ(u.unit(), nullptr);
    // ~Direct closes the block; the sanitizer build catches a bad free or a leak.

    AudioComponent c = registerUnit<ThrowingUnit>(kEffect, fourCC("Thrw"));
    AudioUnit au = nullptr;
    EXPECT_NE(AudioComponentInstanceNew(c, &au), noErr);
    EXPECT_EQ(au, nullptr);
}

// One row of the Initialize table: the layouts a unit offers, the formats on both sides and the
// expected answer. In a layout, -1 stands for any channel count.
struct InitCase {
    const char* name;
    std::vector<AUChannelInfo> layouts;
    double inRate, outRate;
    UInt32 inChannels, outChannels;
    OSStatus expected;
};

// A layout of -1 on both sides asks for equal counts, so 3 in and 3 out pass while 3 in and 2 out
// fail. In the last row 2 in and 1 out pass through the {2, 1} entry, although {-1, -1} alone
// would refuse them.
TEST(Dispatch, InitializeChecksRatesAndTheChannelTable) {
    const std::vector<AUChannelInfo> suite = {{1, 1}, {2, 2}};
    const InitCase cases[] = {
        {"mono 48k", suite, 48000, 48000, 1, 1, noErr},
        {"stereo 44.1k", suite, 44100, 44100, 2, 2, noErr},
        {"rates differ", suite, 44100, 48000, 2, 2, kAudioUnitErr_FormatNotSupported},
        {"1 in 2 out", suite, 48000, 48000, 1, 2, kAudioUnitErr_FormatNotSupported},
        {"empty table", {}, 48000, 48000, 2, 2, kAudioUnitErr_FormatNotSupported},
        {"any to any, equal", {{-1, -1}}, 48000, 48000, 3, 3, noErr},
        {"any to any, unequal", {{-1, -1}}, 48000, 48000, 3, 2, kAudioUnitErr_FormatNotSupported},
        {"any in, stereo out", {{-1, 2}}, 48000, 48000, 5, 2, noErr},
        {"mono in, any out", {{1, -1}}, 48000, 48000, 1, 6, noErr},
        {"first match wins", {{2, 1}, {-1, -1}}, 48000, 48000, 2, 1, noErr},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioComponentDescription d{kEffect, fourCC("Init"), kManufacturer, 0, 0};
        TestUnit unit(nullptr, d, testPresets(), c.layouts);
        // The stored formats are set directly so that every combination reaches
        // Initialize, including those the format property would refuse.
        unit.setFormatsForTest(c.inRate, c.inChannels, c.outRate, c.outChannels);
        EXPECT_EQ(unit.initialize(), c.expected);
        // A refused format must stop Initialize before it prepares the unit, so the count stays 0
        // and the unit is not marked as initialized.
        EXPECT_EQ(unit.prepareCalls, c.expected == noErr ? 1 : 0);
        EXPECT_EQ(unit.isInitializedForTest(), c.expected == noErr);
    }
}

// Initialize twice without Uninitialize between them prepares and resets twice. Uninitialize keeps
// the scratch buffer, yet rendering is refused from then on.
TEST(Dispatch, SecondInitializePreparesAgainAndUninitializeKeepsState) {
    EffectUnit u;
    ASSERT_EQ(setFormats(u.au, 48000, 2), noErr);
    UInt32 frames = 512;
    ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, sizeof frames),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    EXPECT_EQ(u.unit->prepareCalls, 2);
    EXPECT_EQ(u.unit->resetCalls, 2);
    EXPECT_EQ(u.unit->preparedRate, 48000);
    EXPECT_EQ(u.unit->preparedFrames, 512u);
    EXPECT_EQ(u.unit->preparedChannels, 2u);
    // Room for each channel at the largest slice: 2 * 512 = 1024 samples.
    EXPECT_EQ(u.unit->inputScratchBuffer().size(), 2u * 512u);

    EXPECT_EQ(AudioUnitUninitialize(u.au), noErr);
    EXPECT_EQ(u.unit->inputScratchBuffer().size(), 2u * 512u);
    Buffers out(2, 16);
    EXPECT_EQ(renderOnce(u.au, out.list, 16), kAudioUnitErr_Uninitialized);
}

// Before Initialize, Reset succeeds but does not reach the unit. Afterwards it does, even with
// output scope and element 3, so neither of them narrows the call.
TEST(Dispatch, ResetCallsTheUnitOnlyWhileInitialized) {
    EffectUnit u;
    EXPECT_EQ(AudioUnitReset(u.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(u.unit->resetCalls, 0);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    EXPECT_EQ(AudioUnitReset(u.au, kAudioUnitScope_Output, 3), noErr);
    EXPECT_EQ(u.unit->resetCalls, 2); // Initialize, then Reset
}

// kParamCount is one past the last ID and so the smallest one to be refused. A wrong scope, a
// wrong ID and a null pointer each have their own error code.
TEST(Dispatch, GetParameterChecksScopeIdAndPointer) {
    EffectUnit u;
    Float32 v = 0;
    EXPECT_EQ(AudioUnitGetParameter(u.au, kGain, kAudioUnitScope_Input, 0, &v),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(u.au, kParamCount, kAudioUnitScope_Global, 0, &v),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(u.au, kGain, kAudioUnitScope_Global, 0, nullptr), paramErr);
    EXPECT_EQ(AudioUnitGetParameter(u.au, kMode, kAudioUnitScope_Global, 7, &v), noErr);
    EXPECT_EQ(v, 1.0f); // the element is ignored
}

// --- Property listeners ---------------------------------------------------------------------

struct ListenerLog {
    // The user data and property of each call, in the order in which they came.
    std::vector<std::pair<void*, AudioUnitPropertyID>> calls;
    // A listener is a plain function pointer and cannot capture anything, so it writes to one
    // shared log.
    static void proc(void* userData, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
                     AudioUnitElement) {
        log().calls.emplace_back(userData, id);
    }
    // The log lives as long as the test program, so each use has to clear it first.
    static ListenerLog& log() {
        static ListenerLog l;
        return l;
    }
};

TEST(Dispatch, RemovingPropertyListeners) {
    Direct<TestUnit> u;
    using Add = AudioUnitAddPropertyListenerProc;
    using Remove = AudioUnitRemovePropertyListenerProc;
    using RemoveWithData = AudioUnitRemovePropertyListenerWithUserDataProc;
    int a = 0, b = 0;
    // Sets the bypass property once and returns a copy of the calls this caused. The log is
    // cleared first, so the result covers that one change alone.
    auto bypassOnce = [&] {
        ListenerLog::log().calls.clear();
        UInt32 on = 1;
        u.unit()->setProperty(kAudioUnitProperty_BypassEffect, 0, 0, &on, sizeof on);
        return ListenerLog::log().calls;
    };

    const auto id = kAudioUnitProperty_BypassEffect;
    // Registers a, b and a again. One change must then give three calls, because a repeated
    // registration is not merged with the first.
    ASSERT_EQ(u.call<Add>(kAudioUnitAddPropertyListenerSelect, id, &ListenerLog::proc, &a), noErr);
    ASSERT_EQ(u.call<Add>(kAudioUnitAddPropertyListenerSelect, id, &ListenerLog::proc, &b), noErr);
    ASSERT_EQ(u.call<Add>(kAudioUnitAddPropertyListenerSelect, id, &ListenerLog::proc, &a), noErr);
    EXPECT_EQ(bypassOnce().size(), 3u); // duplicates are kept

    // Removing by procedure and user data takes out both registrations of a in one call and leaves
    // b.
    EXPECT_EQ(u.call<RemoveWithData>(kAudioUnitRemovePropertyListenerWithUserDataSelect, id,
                                     &ListenerLog::proc, &a),
              noErr);
    const auto left = bypassOnce();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, &b);

    // Adds a again, so that two registrations with different user data stand before the removal
    // without user data.
    ASSERT_EQ(u.call<Add>(kAudioUnitAddPropertyListenerSelect, id, &ListenerLog::proc, &a), noErr);
    // Without user data, every registration of the proc for this id goes.
    EXPECT_EQ(u.call<Remove>(kAudioUnitRemovePropertyListenerSelect, id, &ListenerLog::proc),
              noErr);
    EXPECT_TRUE(bypassOnce().empty());
    // Removing again when nothing is left still answers noErr.
    EXPECT_EQ(u.call<Remove>(kAudioUnitRemovePropertyListenerSelect, id, &ListenerLog::proc),
              noErr);
}

// --- Render notifications -------------------------------------------------------------------

struct NotifyOrder {
    // A fixed array, so the callback does not allocate while the unit renders.
    std::array<std::uintptr_t, 64> seen{};
    unsigned count = 0;
    static OSStatus proc(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                         UInt32, UInt32, AudioBufferList*) {
        // The callback runs before and after each render; counting only the first keeps one entry
        // for each registration.
        if (*flags & kAudioUnitRenderAction_PreRender) {
            NotifyOrder& o = get();
            if (o.count < o.seen.size())
                o.seen[o.count++] = reinterpret_cast<std::uintptr_t>(refCon);
        }
        return noErr;
    }
    static NotifyOrder& get() {
        static NotifyOrder o;
        return o;
    }
};

// The unit has 16 slots. They are filled with 1 to 16, one is freed and taken again, and a render
// shows the order in which the slots are called.
TEST(Dispatch, RenderNotifySlotsFillInOrderAndFreedSlotsAreReused) {
    EffectUnit u;
    Source src;
    ASSERT_EQ(connectSource(u.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    // Small numbers serve as the reference pointers. They are only compared and logged, never
    // followed.
    auto ref = [](std::uintptr_t i) { return reinterpret_cast<void*>(i); };

    for (std::uintptr_t i = 1; i <= 16; ++i)
        ASSERT_EQ(AudioUnitAddRenderNotify(u.au, &NotifyOrder::proc, ref(i)), noErr);
    // With the 16 slots taken, a further registration is refused with memFullErr.
    EXPECT_EQ(AudioUnitAddRenderNotify(u.au, &NotifyOrder::proc, ref(17)), memFullErr);

    // Frees the fourth slot. Removing 99, which was never added, also answers noErr and changes
    // nothing.
    EXPECT_EQ(AudioUnitRemoveRenderNotify(u.au, &NotifyOrder::proc, ref(4)), noErr);
    EXPECT_EQ(AudioUnitRemoveRenderNotify(u.au, &NotifyOrder::proc, ref(99)), noErr);
    // 40 goes into the freed fourth slot, not to the end, so the expected order is 1, 2, 3, 40, 5
    // and so on.
    ASSERT_EQ(AudioUnitAddRenderNotify(u.au, &NotifyOrder::proc, ref(40)), noErr);

    // The log is shared and keeps its count, so it is set back before each render that is checked.
    NotifyOrder::get().count = 0;
    Buffers out(2, 8);
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    const std::vector<std::uintptr_t> expected = {1, 2,  3,  40, 5,  6,  7,  8,
                                                  9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(
        std::vector<std::uintptr_t>(NotifyOrder::get().seen.begin(),
                                    NotifyOrder::get().seen.begin() + NotifyOrder::get().count),
        expected);

    // A pair added twice holds two slots and is removed from both at once.
    for (std::uintptr_t i = 1; i <= 16; ++i)
        if (i != 4) AudioUnitRemoveRenderNotify(u.au, &NotifyOrder::proc, ref(i));
    AudioUnitRemoveRenderNotify(u.au, &NotifyOrder::proc, ref(40));
    // The same pair is added twice, so one render must log two calls. One removal must then clear
    // both, and the next render logs none.
    AudioUnitAddRenderNotify(u.au, &NotifyOrder::proc, ref(7));
    AudioUnitAddRenderNotify(u.au, &NotifyOrder::proc, ref(7));
    NotifyOrder::get().count = 0;
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    EXPECT_EQ(NotifyOrder::get().count, 2u);
    AudioUnitRemoveRenderNotify(u.au, &NotifyOrder::proc, ref(7));
    NotifyOrder::get().count = 0;
    ASSERT_EQ(renderOnce(u.au, out.list, 8), noErr);
    EXPECT_EQ(NotifyOrder::get().count, 0u);
}

// --- ScheduleParameters ---------------------------------------------------------------------

AudioUnitParameterEvent immediate(AudioUnitParameterID id, float v,
                                  AudioUnitScope scope = kAudioUnitScope_Global) {
    AudioUnitParameterEvent e{};
    e.scope = scope;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    // The offset is 10 frames, yet the tests read the value right after the call without
    // rendering: the event is expected to apply at once.
    e.eventValues.immediate.bufferOffset = 10;
    e.eventValues.immediate.value = v;
    return e;
}

// scope is left at zero, which is the global scope. Only the end value should show in the result,
// because the ramp is expected to jump there.
AudioUnitParameterEvent ramp(AudioUnitParameterID id, float from, float to, UInt32 frames) {
    AudioUnitParameterEvent e{};
    e.parameter = id;
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp.startBufferOffset = 0;
    e.eventValues.ramp.durationInFrames = frames;
    e.eventValues.ramp.startValue = from;
    e.eventValues.ramp.endValue = to;
    return e;
}

// Events before the bad one keep their effect and those after it are not applied. With gain 3, the
// unknown ID 99 and mode 2, the gain ends at 3 while the mode stays at its default of 1.
TEST(Dispatch, ScheduleParametersAppliesInOrderAndStopsAtTheFirstError) {
    struct Case {
        const char* name;
        std::vector<AudioUnitParameterEvent> events;
        OSStatus expected;
        // The values expected after the call. An untouched parameter shows its default: gain 0,
        // mode 1, legacy 0.25.
        float gain, mode, legacy;
    };
    const Case cases[] = {
        {"none", {}, noErr, 0, 1, 0.25f},
        {"ramp jumps to its end", {ramp(kLegacy, 0, 1, 512)}, noErr, 0, 1, 1},
        {"immediate values in order",
         {immediate(kGain, 3), immediate(kMode, 2), immediate(kGain, -5)},
         noErr,
         -5,
         2,
         0.25f},
        {"bad id stops the walk",
         {immediate(kGain, 3), immediate(99, 1), immediate(kMode, 2)},
         kAudioUnitErr_InvalidParameter,
         3,
         1,
         0.25f},
        {"bad scope stops the walk",
         {ramp(kMode, 0, 0, 64), immediate(kGain, 1, kAudioUnitScope_Input), immediate(kGain, 2)},
         kAudioUnitErr_InvalidScope,
         0,
         0,
         0.25f},
        {"clamped like a set", {immediate(kGain, 100)}, noErr, 24, 1, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each case, so each starts from the defaults.
        EffectUnit u;
        EXPECT_EQ(AudioUnitScheduleParameters(u.au, c.events.data(),
                                              static_cast<UInt32>(c.events.size())),
                  c.expected);
        EXPECT_EQ(u.unit->value(kGain), c.gain);
        EXPECT_EQ(u.unit->value(kMode), c.mode);
        EXPECT_EQ(u.unit->value(kLegacy), c.legacy);
    }
}

// --- MIDI -----------------------------------------------------------------------------------

TEST(Dispatch, MIDIEventsAreRefusedByEffectsAndQueuedByInstruments) {
    using Midi = MusicDeviceMIDIEventProc;
    using SysEx = MusicDeviceSysExProc;
    // An effect refuses MIDI events but accepts SysEx with noErr, so a host that sends SysEx to it
    // sees no error.
    Direct<TestUnit> effect;
    EXPECT_EQ(effect.call<Midi>(kMusicDeviceMIDIEventSelect, 0x90u, 60u, 100u, 0u),
              kAudioUnitErr_InvalidProperty);
    const UInt8 sysex[] = {0xF0, 0x7E, 0xF7};
    EXPECT_EQ(effect.call<SysEx>(kMusicDeviceSysExSelect, sysex, 3u), noErr);

    // The instrument is opened with the instrument type; the events below go in before it is
    // initialized.
    Direct<TestInstrument> inst(kInstrument);
    for (unsigned i = 0; i < 512; ++i)
        ASSERT_EQ(inst.call<Midi>(kMusicDeviceMIDIEventSelect, 0x90u, 1u, 1u, 5u), noErr);
    // The 513th is dropped, still with success.
    EXPECT_EQ(inst.call<Midi>(kMusicDeviceMIDIEventSelect, 0x90u, 2u, 1u, 5u), noErr);

    TestInstrument* unit = inst.unit();
    // The events sent earlier must survive Initialize, since the render below is expected to find
    // all 512.
    ASSERT_EQ(unit->initialize(), noErr);
    Buffers out(2, 16);
    AudioTimeStamp ts{};
    ASSERT_EQ(unit->render(nullptr, &ts, 0, 16, out.list), noErr);
    std::size_t midi = 0;
    // Counts the steps marked 'M'. The total of 512 shows that the extra event was left out and
    // none of the earlier ones was pushed out.
    for (std::size_t i = 0; i < unit->stepCount; ++i)
        midi += unit->steps[i].kind == 'M';
    EXPECT_EQ(midi, 512u);

    // Reset empties the queue.
    inst.call<Midi>(kMusicDeviceMIDIEventSelect, 0x90u, 1u, 1u, 0u);
    EXPECT_EQ(unit->resetSelector(), noErr);
    // The steps of the first render are forgotten here, so the check below sees only the second
    // one.
    unit->stepCount = 0;
    ASSERT_EQ(unit->render(nullptr, &ts, 0, 16, out.list), noErr);
    ASSERT_EQ(unit->stepCount, 1u);
    // A single step that is not 'M' shows that the event queued before the reset is gone.
    EXPECT_EQ(unit->steps[0].kind, 'P');
}

// Each argument has bits set above those that are kept: 0x1290 becomes status 0x90, 0xBC loses its
// top bit and becomes 0x3C, and 0x1FF becomes 0x7F.
TEST(Dispatch, QueuedEventsKeepTheLowStatusByteAndSevenDataBits) {
    Direct<TestInstrument> inst(kInstrument);
    inst.call<MusicDeviceMIDIEventProc>(kMusicDeviceMIDIEventSelect, 0x1290u, 0xBCu, 0x1FFu, 0u);
    ASSERT_EQ(inst.unit()->initialize(), noErr);
    Buffers out(2, 4);
    AudioTimeStamp ts{};
    // The event is handed to the unit during the render, so lastEvent can be read only after it.
    ASSERT_EQ(inst.unit()->render(nullptr, &ts, 0, 4, out.list), noErr);
    EXPECT_EQ(inst.unit()->lastEvent.status, 0x90);
    EXPECT_EQ(inst.unit()->lastEvent.data1, 0x3C);
    EXPECT_EQ(inst.unit()->lastEvent.data2, 0x7F);
}

} // namespace
