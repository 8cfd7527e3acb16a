// Parameter events scheduled on the render thread: the lock switch zeroes its locked
// parameter there without posting to the main queue (which locks and allocates); the
// notification goes out from the next property read instead.
#include "TestUnits.h"
#include "support/RenderRace.h"
#include "tools/AllocationCounter.h"

#include <AppKit/RunLoop.h>
#include <AudioToolbox/AudioUnitUtilities.h>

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

TEST(RenderThreadParameters, LockSwitchScheduledOnTheRenderThreadDefersItsNotification) {
    auto& loop = plat::RunLoop::main();
    loop.drain();
    EffectUnit u;
    Heard heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(&Heard::proc, &heard, &listener), noErr);
    const AudioUnitParameter output{u.au, kOutput, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &output), noErr);
    ASSERT_EQ(AudioUnitSetParameter(u.au, kOutput, kAudioUnitScope_Global, 0, -2, 0), noErr);

    const AudioUnitParameterEvent events[] = {immediate(kAutoGain, 1)};
    OSStatus status = -1;
    std::size_t allocations = 0;
    std::thread renderThread([&] {
        const bool counting = quorvel::allocations::available();
        if (counting) quorvel::allocations::start();
        status = AudioUnitScheduleParameters(u.au, events, 1);
        if (counting) allocations = quorvel::allocations::stop();
    });
    renderThread.join();
    ASSERT_EQ(status, noErr);
    EXPECT_EQ(allocations, 0u);
    Float32 value = -99;
    ASSERT_EQ(AudioUnitGetParameter(u.au, kOutput, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(loop.pendingCount(), 0u) << "posted from the render thread";

    // The panel's poll (a property read on the main thread) sends it, once.
    UInt32 statusWords[2] = {};
    UInt32 size = sizeof statusWords;
    for (int poll = 0; poll < 2; ++poll)
        ASSERT_EQ(AudioUnitGetProperty(u.au, orv::kRenderStatusProperty, kAudioUnitScope_Global, 0,
                                       statusWords, &size),
                  noErr);
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.drain();
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].first, kOutput);
    EXPECT_EQ(heard.events[0].second, 0.0f);
    AUListenerDispose(listener);
}

} // namespace
