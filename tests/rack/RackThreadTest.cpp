// Chain changes against a running render thread.
#include "RackFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace racktest {
namespace {

TEST(RackThreads, AChangeThatStopsWaitingKeepsTheOldModuleUntilTheRenderLeaves) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(0));
    TestModule* stuck = host.module(0);
    // This module waits inside its render for as long as `hold` is set. Both must be set before
    // the render thread starts, or the render could run through and the loop below might never see
    // it inside.
    setModule(host.rack->units[0].load(), kStall, 1);
    TestModule::hold.store(true);
    // The number of living modules with this one included, so destroying it must give exactly one
    // less.
    const int base = TestModule::live.load();

    std::thread render([&] { host.render(); });
    // Waits until the render is known to be inside the module; clearing the slot earlier would not
    // test the conflict.
    while (!stuck->inRender.load())
        std::this_thread::yield();
    // Gives up waiting after half a second; the stalled module must survive the change.
    host.rack->clear(0);
    // Still inside the render although clear() has returned, so the change really gave up waiting
    // and the module is in use after leaving its slot.
    EXPECT_TRUE(stuck->inRender.load());
    EXPECT_EQ(TestModule::live.load(), base);
    // Collecting now must not destroy the module either, because the render has not left it.
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base);
    TestModule::hold.store(false);
    // After the join no render can hold the module, and only then may collecting destroy it.
    render.join();
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base - 1);
}

// A render held inside slot 1's module while another thread changes slot 2: the change waits
// until the render has left, so the held block runs the old chain, each module exactly once.
TEST(RackThreads, AChainChangeWaitsForTheRenderInsideAModule) {
    struct Case {
        const char* what;
        // The change, given the rack and a saved chain that holds another module in slot 2.
        void (*change)(RackHost&, CFPropertyListRef);
    };
    const Case cases[] = {
        {"swap", [](RackHost& h, CFPropertyListRef) { h.rack->swapSlots(0, 1); }},
        {"load",
         [](RackHost& h, CFPropertyListRef) { h.rack->load(1, effect(kModuleB), "NEW", nullptr); }},
        {"clear", [](RackHost& h, CFPropertyListRef) { h.rack->clear(1); }},
        {"state restored",
         [](RackHost& h, CFPropertyListRef saved) {
             EXPECT_EQ(AudioUnitSetProperty(h.au, kAudioUnitProperty_ClassInfo,
                                            kAudioUnitScope_Global, 0, &saved, sizeof saved),
                       noErr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        host.rack->viewCount.store(1); // replaced modules stay alive to be counted
        ASSERT_TRUE(host.loadModule(0));
        ASSERT_TRUE(host.loadModule(1));
        TestModule* first = host.module(0);
        TestModule* second = host.module(1);
        // Gain and offset in slot 1 and a different gain in slot 2 make the result depend on the
        // order, so a swapped or partly changed chain is audible.
        setModule(host.rack->units[0].load(), kGain, 6);
        setModule(host.rack->units[0].load(), kOffset, 0.125f);
        setModule(host.rack->units[1].load(), kGain, -3);
        setModule(host.rack->units[1].load(), kStall, 0);
        setModule(host.rack->units[0].load(), kStall, 1);
        host.fill(0.25f);
        // A saved chain with the same first module and another kind of module in slot 2.
        CFPropertyListRef saved = nullptr;
        {
            // The second rack lives only in this block and is gone before the render starts;
            // `saved` is a reference of its own and is released at the end of the case.
            RackHost other;
            ASSERT_TRUE(other.loadModule(0));
            ASSERT_TRUE(other.loadModule(1, kModuleB));
            // Slot 1 gets the same settings as in the tested rack, so restoring asks for a
            // different module in slot 2 only.
            for (auto [id, value] : {std::pair{kGain, 6.0f}, {kOffset, 0.125f}, {kStall, 1.0f}})
                setModule(other.rack->units[0].load(), id, value);
            UInt32 size = sizeof saved;
            ASSERT_EQ(AudioUnitGetProperty(other.au, kAudioUnitProperty_ClassInfo,
                                           kAudioUnitScope_Global, 0, &saved, &size),
                      noErr);
        }
        // Raised only after the setup is finished, since the flag is shared by all test modules.
        TestModule::hold.store(true);

        std::thread render([&] { EXPECT_EQ(host.render(), noErr); });
        while (!first->inRender.load())
            std::this_thread::yield();
        std::atomic<bool> changed{false};
        std::thread change([&] {
            c.change(host, saved);
            changed.store(true);
        });
        // Goes on when the change has announced itself or has ended. Without the second condition
        // a change that never raises the flag would keep the test spinning forever.
        while (!host.rack->swapping.load() && !changed.load())
            std::this_thread::yield();
        EXPECT_FALSE(changed.load()) << "the change did not wait for the render";
        // Must follow soon after the check: a change stops waiting after half a second and would
        // then go ahead with the render still held.
        TestModule::hold.store(false);
        render.join();
        change.join();

        // Both pointers are still valid after the change because the view count of 1 keeps
        // replaced modules alive.
        EXPECT_EQ(first->value(kRenders), 1.0f);
        EXPECT_EQ(second->value(kRenders), 1.0f);
        // 0.25 * 1.995 + 0.125 = 0.6238, times 0.7079 is 0.4416. With the slots exchanged it would
        // be about 0.4781.
        const double expected =
            (0.25 * std::pow(10.0, 6 / 20.0) + 0.125) * std::pow(10.0, -3 / 20.0);
        EXPECT_NEAR(host.output[0][100], expected, 1e-6);
        EXPECT_NEAR(host.output[1][100], expected, 1e-6);
        CFRelease(saved);
        // With no view counted any more, collecting can destroy the modules that were kept.
        host.rack->viewCount.store(0);
        host.rack->collect(nullptr);
    }
}

TEST(RackThreads, RenderingWhileOtherThreadsChangeTheChain) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    CFPropertyListRef saved = nullptr;
    for (int s = 0; s < 6; s += 2)
        ASSERT_TRUE(host.loadModule(s));
    UInt32 size = sizeof saved;
    AudioUnitGetProperty(host.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                         &size);
    host.fill(0.25f);

    std::atomic<bool> stop{false};
    // Which modules a block meets is left to chance here, so only success and a finite sample are
    // checked, not a level.
    std::thread render([&] {
        while (!stop.load()) {
            EXPECT_EQ(host.render(), noErr);
            EXPECT_TRUE(std::isfinite(host.output[0][17]));
        }
    });
    std::thread panel([&] {
        for (int i = 0; i < 60; ++i) {
            // Each round loads a slot, swaps it with the next one and clears another: round 0
            // loads slot 1, swaps slots 1 and 2, then clears slot 4. Sixty rounds go through the
            // six slots ten times.
            host.rack->load(i % 6, effect(i % 2 ? kModuleA : kModuleB), "PANEL", nullptr);
            host.rack->swapSlots(i % 6, (i + 1) % 6);
            host.rack->collect(nullptr);
            host.rack->clear((i + 3) % 6);
        }
    });
    std::thread hostThread([&] {
        for (int i = 0; i < 20; ++i) {
            // Restoring the three-module chain collides with the panel's changes, and saving reads
            // the slots while they change. Each saved state is a new reference and is released at
            // once.
            AudioUnitSetProperty(host.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &saved, sizeof saved);
            CFPropertyListRef state = nullptr;
            UInt32 n = sizeof state;
            AudioUnitGetProperty(host.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, &n);
            CFRelease(state);
        }
    });
    // The changing threads are joined first and the render is stopped last, so that it runs during
    // all the changes. `saved` is released when nobody can use it any more.
    panel.join();
    hostThread.join();
    stop.store(true);
    render.join();
    CFRelease(saved);
}

} // namespace
} // namespace racktest
