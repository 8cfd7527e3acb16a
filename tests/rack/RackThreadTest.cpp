// Chain changes against a running render thread.
#include "RackFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace racktest {
namespace {

TEST(RackThreads, AChangeThatStopsWaitingKeepsTheOldModuleUntilTheRenderLeaves) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(0));
    TestModule* stuck = host.module(0);
    setModule(host.rack->units[0].load(), kStall, 1);
    TestModule::hold.store(true);
    const int base = TestModule::live.load();

    std::thread render([&] { host.render(); });
    while (!stuck->inRender.load())
        std::this_thread::yield();
    // Gives up waiting after half a second; the stalled module must survive the change.
    host.rack->clear(0);
    EXPECT_TRUE(stuck->inRender.load());
    EXPECT_EQ(TestModule::live.load(), base);
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base);
    TestModule::hold.store(false);
    render.join();
    host.rack->collect(nullptr);
    EXPECT_EQ(TestModule::live.load(), base - 1);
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
    std::thread render([&] {
        while (!stop.load()) {
            EXPECT_EQ(host.render(), noErr);
            EXPECT_TRUE(std::isfinite(host.output[0][17]));
        }
    });
    std::thread panel([&] {
        for (int i = 0; i < 60; ++i) {
            host.rack->load(i % 6, effect(i % 2 ? kModuleA : kModuleB), "PANEL", nullptr);
            host.rack->swapSlots(i % 6, (i + 1) % 6);
            host.rack->collect(nullptr);
            host.rack->clear((i + 3) % 6);
        }
    });
    std::thread hostThread([&] {
        for (int i = 0; i < 20; ++i) {
            AudioUnitSetProperty(host.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &saved, sizeof saved);
            CFPropertyListRef state = nullptr;
            UInt32 n = sizeof state;
            AudioUnitGetProperty(host.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, &n);
            CFRelease(state);
        }
    });
    panel.join();
    hostThread.join();
    stop.store(true);
    render.join();
    CFRelease(saved);
}

} // namespace
} // namespace racktest
