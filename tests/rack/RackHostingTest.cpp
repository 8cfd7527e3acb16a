// Loading, clearing, swapping, retiring and disposing modules; latency and tail reports.
#include "RackFixture.h"

namespace racktest {
namespace {

struct LatencyCounter {
    int calls = 0;
    static void proc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
                     AudioUnitElement) {
        // The counter is passed as the listener's user data, so each test counts its own calls
        // without a global.
        if (id == kAudioUnitProperty_Latency) ++static_cast<LatencyCounter*>(refCon)->calls;
    }
};

double rackSeconds(AudioUnit au, AudioUnitPropertyID id) {
    // Starts at -1, which no latency or tail can be, so a failed read cannot pass for a real zero.
    Float64 v = -1;
    UInt32 size = sizeof v;
    AudioUnitGetProperty(au, id, kAudioUnitScope_Global, 0, &v, &size);
    return v;
}

TEST(RackHosting, LatencyCountsSwitchedOnSlotsAndTailAllSlotsUpToThirtySeconds) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    LatencyCounter counter;
    AudioUnitAddPropertyListener(host.au, kAudioUnitProperty_Latency, &LatencyCounter::proc,
                                 &counter);
    for (int s : {0, 2, 4})
        ASSERT_TRUE(host.loadModule(s));
    for (int s : {0, 2, 4}) {
        // Three tails of 12 seconds make 36, which is over the limit, so the rack must report 30.
        setModule(host.rack->units[s].load(), kTail, 12);
        // Gives 0.01, 0.03 and 0.05 seconds, different for each slot so that the sum tells which
        // slots were counted.
        setModule(host.rack->units[s].load(), kLatency, 0.01f * float(s + 1));
    }
    // Parameter writes do not announce; the next refresh reads the new values.
    EXPECT_EQ(counter.calls, 0);
    host.rack->refreshLatency();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_DOUBLE_EQ(rackSeconds(host.au, kAudioUnitProperty_TailTime), 30.0);
    EXPECT_NEAR(rackSeconds(host.au, kAudioUnitProperty_Latency), 0.01 + 0.03 + 0.05, 1e-7);

    // A switched-off slot's latency leaves the sum at once, its tail still counts.
    host.set(orv::rack::slotSwitch(2), 0);
    // Dropping slot 2 takes 0.03 from 0.09. No refreshLatency is called first, so the property has
    // to follow the switch by itself.
    EXPECT_NEAR(rackSeconds(host.au, kAudioUnitProperty_Latency), 0.06, 1e-7);
    host.set(orv::rack::slotSwitch(0), 0);
    host.set(orv::rack::slotSwitch(4), 0);
    // With all three slots off the tail is still capped at 30, so the switches play no part in it.
    EXPECT_DOUBLE_EQ(rackSeconds(host.au, kAudioUnitProperty_TailTime), 30.0);

    // An unchanged sum is not announced again ...
    host.set(orv::rack::slotSwitch(0), 1);
    host.set(orv::rack::slotSwitch(2), 1);
    host.set(orv::rack::slotSwitch(4), 1);
    // The switches went off and on again between two looks. The sum is back at 0.09, the value
    // last announced, so there is nothing to tell.
    host.rack->refreshLatency();
    EXPECT_EQ(counter.calls, 1);
    // ... unless a module announced a change since the rack last looked, which is told once.
    host.module(2)->announceLatency(0.03f);
    EXPECT_TRUE(host.rack->latencyDirty.load());
    host.rack->refreshLatency();
    EXPECT_EQ(counter.calls, 2);
    host.rack->refreshLatency();
    EXPECT_EQ(counter.calls, 2);
    // A change of the sum is announced by the chain change that causes it.
    host.rack->clear(4);
    // Slot 4 takes 0.05 with it, and the listener hears of it with no refreshLatency call in
    // between.
    EXPECT_EQ(counter.calls, 3);
    // The counter is destroyed before the host at the end of the test, so the listener must be
    // removed while both exist.
    AudioUnitRemovePropertyListenerWithUserData(host.au, kAudioUnitProperty_Latency,
                                                &LatencyCounter::proc, &counter);
}

// Every one of the six slots counts, each with a latency of its own (powers of two, so that any
// slot left out or counted twice shows) and a tail of its own.
TEST(RackHosting, LatencyAndTailSumOverAllSixSlots) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    double tailSum = 0;
    for (int s = 0; s < 6; ++s) {
        ASSERT_TRUE(host.loadModule(s));
        // The slots get 1, 2, 4, 8, 16 and 32 milliseconds. The mask with slots 0, 2 and 4 on must
        // read 1 + 4 + 16 = 21, and no other selection gives that sum.
        setModule(host.rack->units[s].load(), kLatency, 0.001f * float(1 << s));
        // The tails run from 0.25 to 1.5 seconds and add up to 5.25, well below the 30 second
        // limit, so the cap cannot hide a missing slot.
        setModule(host.rack->units[s].load(), kTail, 0.25f * float(s + 1));
        tailSum += 0.25 * (s + 1);
    }
    host.rack->refreshLatency();
    const std::array<bool, 6> masks[] = {
        {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 0}, {1, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (const auto& on : masks) {
        double latency = 0;
        for (int s = 0; s < 6; ++s) {
            host.set(orv::rack::slotSwitch(s), on[s] ? 1.0f : 0.0f);
            if (on[s]) latency += 0.001 * (1 << s);
        }
        SCOPED_TRACE(testing::PrintToString(on));
        EXPECT_NEAR(rackSeconds(host.au, kAudioUnitProperty_Latency), latency, 1e-7);
        // The same sum is expected for each mask, even with all slots off.
        EXPECT_NEAR(rackSeconds(host.au, kAudioUnitProperty_TailTime), tailSum, 1e-6);
    }
}

// Each change of the chain's latency reaches the host once, however often the rack looks again
// afterwards (its view looks on every poll while a module's announcement is pending).
TEST(RackHosting, OneLatencyChangeIsAnnouncedOnce) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(1));
    LatencyCounter counter;
    AudioUnitAddPropertyListener(host.au, kAudioUnitProperty_Latency, &LatencyCounter::proc,
                                 &counter);
    // The steps run in order on one rack and each starts from the state the last one left, so
    // their order matters.
    struct Step {
        const char* what;
        void (*change)(RackHost&);
        double latency;
    } const steps[] = {
        {"module's latency", [](RackHost& h) { h.module(1)->announceLatency(0.02f); }, 0.02},
        {"module's announcement, same value",
         [](RackHost& h) { h.module(1)->announceLatency(0.02f); }, 0.02},
        {"slot switched off", [](RackHost& h) { h.set(orv::rack::slotSwitch(1), 0); }, 0},
        {"slot switched on", [](RackHost& h) { h.set(orv::rack::slotSwitch(1), 1); }, 0.02},
        {"module changed then cleared",
         [](RackHost& h) {
             // Two causes in one step: the module's announcement sets the pending flag and the
             // clear then takes the sum from 0.02 to 0. The clear has to settle both, or a later
             // look would announce again.
             h.module(1)->announceLatency(0.04f);
             h.rack->clear(1);
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = counter.calls;
        step.change(host);
        // Any announcement still due comes with the first look; the other two must stay silent.
        for (int look = 0; look < 3; ++look)
            host.rack->refreshLatency();
        EXPECT_EQ(counter.calls - before, 1);
        EXPECT_FALSE(host.rack->latencyDirty.load());
        EXPECT_NEAR(rackSeconds(host.au, kAudioUnitProperty_Latency), step.latency, 1e-7);
    }
    AudioUnitRemovePropertyListenerWithUserData(host.au, kAudioUnitProperty_Latency,
                                                &LatencyCounter::proc, &counter);
}

TEST(RackHosting, SwapSlotsMovesModulesWithTheirSwitches) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(0, kModuleA, "FIRST"));
    ASSERT_TRUE(host.loadModule(2, kModuleB, "THIRD"));
    AudioUnit first = host.rack->units[0].load(), third = host.rack->units[2].load();
    // Only slot 0 is switched off, so the two switches differ and their exchange can be seen.
    host.set(orv::rack::slotSwitch(0), 0);
    const int before = host.rack->generation.load();
    host.rack->swapSlots(0, 2);
    EXPECT_EQ(host.rack->units[0].load(), third);
    EXPECT_EQ(host.rack->units[2].load(), first);
    EXPECT_EQ(host.rack->slots[0].name, "THIRD");
    EXPECT_EQ(host.rack->slots[2].desc.componentSubType, kModuleA);
    EXPECT_EQ(host.get(orv::rack::slotSwitch(0)), 1.0f);
    EXPECT_EQ(host.get(orv::rack::slotSwitch(2)), 0.0f);
    // A swap touches two slots but counts as one change.
    EXPECT_EQ(host.rack->generation.load(), before + 1);

    // No-op cases, and clearing an empty slot, leave the generation alone.
    for (auto [a, b] : {std::pair{2, 2}, std::pair{-1, 0}, std::pair{0, 6}})
        host.rack->swapSlots(a, b);
    host.rack->clear(5);
    EXPECT_EQ(host.rack->generation.load(), before + 1);
    EXPECT_EQ(host.rack->units[0].load(), third);
}

TEST(RackHosting, ReplacedModulesAreDisposedAtOnceWithoutAViewAndCollectedWithOne) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    // The live count covers the whole process, so the checks are made relative to what was open at
    // the start.
    const int base = TestModule::live.load();
    ASSERT_TRUE(host.loadModule(0));
    // Replaces the module in the same slot; with no view open the first one is disposed at once,
    // leaving one alive.
    ASSERT_TRUE(host.loadModule(0));
    EXPECT_EQ(TestModule::live.load(), base + 1);
    host.rack->clear(0);
    EXPECT_EQ(TestModule::live.load(), base);

    // Pretends that a view is open. Replaced modules may still be on show there, so they are set
    // aside instead of disposed.
    host.rack->viewCount.store(1);
    ASSERT_TRUE(host.loadModule(1));
    AudioUnit shown = host.rack->units[1].load();
    ASSERT_TRUE(host.loadModule(1));
    ASSERT_TRUE(host.loadModule(1));
    host.rack->clear(1);
    // Three modules were loaded and the slot is now empty, so all three are waiting to be
    // collected.
    EXPECT_EQ(TestModule::live.load(), base + 3);
    // Disposes the retired modules except the one passed in, which the view is taken to be
    // showing.
    host.rack->collect(shown);
    EXPECT_EQ(TestModule::live.load(), base + 1);
    host.rack->viewCount.store(0);
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base);
}

TEST(RackHosting, ModulesLoadedBeforeInitializeFollowTheRacksFormat) {
    RackHost host;
    for (int s : {0, 3, 5})
        ASSERT_TRUE(host.loadModule(s));
    // The module is open but not prepared yet, because the rack has no format to pass on before
    // Initialize.
    EXPECT_EQ(host.module(3)->value(kRate), 0.0f);
    ASSERT_EQ(host.start(96000, 1), noErr);
    for (int s : {0, 3, 5}) {
        TestModule* m = host.module(s);
        EXPECT_EQ(m->value(kRate), 96000.0f) << "slot " << s + 1;
        EXPECT_EQ(m->value(kChannels), 1.0f) << "slot " << s + 1;
        // kFrames here is the id of the test module's parameter, not RackHost::kFrames, which
        // would need its class name.
        EXPECT_EQ(m->value(kFrames), 512.0f) << "slot " << s + 1;
    }
    // Loaded later: configured at once.
    ASSERT_TRUE(host.loadModule(4));
    EXPECT_EQ(host.module(4)->value(kRate), 96000.0f);
}

TEST(RackHosting, OnlyThisMakersEffectsOtherThanTheRackAreOpened) {
    struct Case {
        const char* what;
        AudioComponentDescription desc;
        bool opens;
    };
    const Case cases[] = {
        {"test module", effect(kModuleA), true},
        {"framework test bundle", effect(fourCC("Tgan")), true},
        {"not installed", effect(kUnregistered), false},
        {"the rack itself", effect(fourCC("Qrak")), false},
        {"zero maker as wildcard", effect(kModuleA, 0), false},
        {"zero type as wildcard", effect(kModuleA, kMaker, 0), false},
        {"another maker", effect(kModuleA, fourCC("Othr")), false},
    };
    for (const Case& c : cases) {
        // A new host for each case starts with an empty slot 1, so a unit found there was opened
        // by this case. The rack is not initialised, which load does not need.
        RackHost host;
        EXPECT_EQ(host.rack->load(1, c.desc, "NAMED", nullptr), c.opens) << c.what;
        EXPECT_EQ(host.rack->units[1].load() != nullptr, c.opens) << c.what;
        // Name and description are kept even when the load is refused, so the slot still shows
        // what was asked for.
        EXPECT_EQ(host.rack->slots[1].name, "NAMED") << c.what;
        EXPECT_EQ(host.rack->slots[1].desc.componentSubType, c.desc.componentSubType) << c.what;
    }
}

TEST(RackHosting, DisposingTheRackDisposesSlotsAndRetiredModules) {
    const int base = TestModule::live.load();
    {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        // With a view counted, the second load into slot 0 retires the first module instead of
        // disposing it: two in slots and one retired make three.
        host.rack->viewCount.store(1);
        ASSERT_TRUE(host.loadModule(0));
        ASSERT_TRUE(host.loadModule(0));
        ASSERT_TRUE(host.loadModule(5));
        EXPECT_EQ(TestModule::live.load(), base + 3);
    }
    // The view count was still 1 when the rack was disposed, so the retired module must go with
    // the rack whatever that count says.
    EXPECT_EQ(TestModule::live.load(), base);
}

} // namespace
} // namespace racktest
