// Parameter events scheduled on the render thread: the lock switch zeroes its locked parameter
// there without a lock or an allocation, and the notification reaches the main queue on its next
// turn, whether or not the host ever reads a property.
#include "TestUnits.h"
#include "support/RenderRace.h"
#include "tools/AllocationCounter.h"

#include <AppKit/RunLoop.h>
#include <AudioToolbox/AudioUnitUtilities.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace orvtest;
using orvtest::race::immediate;

namespace {

struct Heard {
    std::vector<std::pair<AudioUnitParameterID, float>> events;
    static void proc(void* self, void*, const AudioUnitParameter* p, AudioUnitParameterValue v) {
        static_cast<Heard*>(self)->events.emplace_back(p->mParameterID, v);
    }
};

// A host listening to OUTPUT that never reads a property of the unit.
struct ListeningHost {
    EffectUnit u;
    Heard heard;
    AUParameterListenerRef listener = nullptr;

    ListeningHost() {
        EXPECT_EQ(AUListenerCreate(&Heard::proc, &heard, &listener), noErr);
        const AudioUnitParameter output{u.au, kOutput, kAudioUnitScope_Global, 0};
        EXPECT_EQ(AUListenerAddParameter(listener, nullptr, &output), noErr);
        EXPECT_EQ(AudioUnitSetParameter(u.au, kOutput, kAudioUnitScope_Global, 0, -2, 0), noErr);
    }
    ~ListeningHost() { AUListenerDispose(listener); }

    // Schedules the events on a thread of their own, as the render thread does; returns the
    // allocations made there.
    std::size_t scheduleOnRenderThread(std::vector<AudioUnitParameterEvent> events) {
        std::size_t allocations = 0;
        std::thread renderThread([&] {
            const bool counting = quorvel::allocations::available();
            if (counting) quorvel::allocations::start();
            EXPECT_EQ(AudioUnitScheduleParameters(u.au, events.data(),
                                                  static_cast<UInt32>(events.size())),
                      noErr);
            if (counting) allocations = quorvel::allocations::stop();
        });
        renderThread.join();
        return allocations;
    }
};

TEST(RenderThreadParameters, LockZeroingIsAnnouncedOnTheMainQueuesNextTurn) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    ListeningHost host;
    // Two zeroings before the queue turns (the switch goes off and on again in between).
    EXPECT_EQ(host.scheduleOnRenderThread({immediate(kAutoGain, 1), immediate(kAutoGain, 0),
                                           immediate(kOutput, -3), immediate(kAutoGain, 1)}),
              0u);
    Float32 value = -99;
    ASSERT_EQ(AudioUnitGetParameter(host.u.au, kOutput, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(host.heard.events.empty()) << "announced on the render thread";

    loop.drain();
    ASSERT_EQ(host.heard.events.size(), 1u);
    EXPECT_EQ(host.heard.events[0].first, kOutput);
    EXPECT_EQ(host.heard.events[0].second, 0.0f);
    loop.drain();
    EXPECT_EQ(host.heard.events.size(), 1u) << "announced twice";

    // Switching on again while OUTPUT is already 0 announces nothing.
    EXPECT_EQ(host.scheduleOnRenderThread({immediate(kAutoGain, 0), immediate(kAutoGain, 1)}), 0u);
    loop.drain();
    EXPECT_EQ(host.heard.events.size(), 1u);
}

TEST(RenderThreadParameters, AWaitingMainLoopHearsTheZeroingWithoutBeingWoken) {
    auto& loop = plat::RunLoop::main();
    loop.setClock(nullptr); // real time: the loop really waits
    loop.drain();
    ListeningHost host;
    std::thread renderThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const AudioUnitParameterEvent on = immediate(kAutoGain, 1);
        AudioUnitScheduleParameters(host.u.au, &on, 1);
    });
    // Nothing else is queued and no timer runs: only the loop's look at its signals finds it.
    const auto start = std::chrono::steady_clock::now();
    while (host.heard.events.empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        loop.runFor(0.02);
    renderThread.join();
    ASSERT_EQ(host.heard.events.size(), 1u);
    EXPECT_EQ(host.heard.events[0].first, kOutput);
}

TEST(RenderThreadParameters, ZeroingOfAUnitClosedBeforeTheQueueTurnsIsNotAnnounced) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    ListeningHost host;
    host.scheduleOnRenderThread({immediate(kAutoGain, 1)});
    // The listener stays; the unit closes before the queue turns.
    AudioComponentInstanceDispose(host.u.au);
    host.u.au = nullptr;
    loop.drain();
    EXPECT_TRUE(host.heard.events.empty());
}

} // namespace
