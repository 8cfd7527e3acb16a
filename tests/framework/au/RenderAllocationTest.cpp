// Rendering allocates nothing: every allocation function is counted while the
// rendering thread is inside a render call.
#include "TestUnits.h"
#include "tools/AllocationCounter.h"

#include <thread>

using namespace orvtest;

namespace {

// Does nothing and ignores its arguments, so a count above zero with it registered comes from the
// unit and not from the callback.
OSStatus quietNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                     AudioBufferList*) {
    return noErr;
}

// Renders `blocks` times on a thread of its own and returns the allocations made there.
int allocationsWhileRendering(AudioUnit au, AudioBufferList* io, UInt32 frames, int blocks) {
    // Keeps the latest failing status, which a later success doesn't clear. It is checked only
    // after the join, so no assertion runs inside the counted stretch.
    OSStatus worst = noErr;
    std::size_t allocations = 0;
    std::thread renderer([&] {
        AudioTimeStamp ts{};
        // Counting starts and stops inside the thread function, which keeps the creation and
        // teardown of the thread out of the result.
        quorvel::allocations::start();
        for (int i = 0; i < blocks; ++i) {
            AudioUnitRenderActionFlags flags = 0;
            // Time advances by whole blocks: with 512 frames, block 2 starts at sample 1024.
            ts.mSampleTime = double(i) * frames;
            if (OSStatus e = AudioUnitRender(au, &flags, &ts, 0, frames, io)) worst = e;
        }
        allocations = quorvel::allocations::stop();
    });
    // Both results are captured by reference, so they may be read only after this join.
    renderer.join();
    EXPECT_EQ(worst, noErr);
    return static_cast<int>(allocations);
}

class RenderAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quorvel::allocations::available())
            GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    }
};

TEST_F(RenderAllocation, EffectRenderAllocatesNothing) {
    EffectUnit u;
    Source src;
    ASSERT_EQ(connectSource(u.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    // The same function is registered with the pointers 1, 2 and 3, which make three distinct
    // registrations and are never dereferenced.
    for (std::uintptr_t i = 1; i <= 3; ++i)
        ASSERT_EQ(AudioUnitAddRenderNotify(u.au, &quietNotify, reinterpret_cast<void*>(i)), noErr);

    struct Case {
        const char* name;
        UInt32 bypass;
        bool hostMemory;
    };
    for (const Case& c : {Case{"process, host buffers", 0, true},
                          Case{"process, unit buffers", 0, false}, Case{"bypass", 1, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AudioUnitSetProperty(u.au, kAudioUnitProperty_BypassEffect,
                                       kAudioUnitScope_Global, 0, &c.bypass, sizeof c.bypass),
                  noErr);
        Buffers out(2, 512, c.hostMemory);
        EXPECT_EQ(allocationsWhileRendering(u.au, out.list, 512, 50), 0);
    }
    // A render that never reached the source could also count zero allocations, so this proves
    // that input was pulled.
    EXPECT_GT(src.pulls, 0);
}

TEST_F(RenderAllocation, InstrumentRenderWithQueuedEventsAllocatesNothing) {
    InstrumentUnit u;
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    // Offsets run from 511 down to 0, one event per frame in reverse order, so the unit has to
    // order them itself. Queuing happens before the counted thread starts.
    for (UInt32 i = 0; i < 512; ++i)
        ASSERT_EQ(u.unit->midiEvent(0x90, 60, 100, 511 - i), noErr);
    Buffers out(2, 512);
    EXPECT_EQ(allocationsWhileRendering(u.au, out.list, 512, 1), 0);
    // The 512 events alone account for 512 steps, so a higher count shows that process calls ran
    // between them.
    EXPECT_GT(u.unit->stepCount, 512u);
}

// Guards the counter itself: an allocation on the rendering thread is seen.
TEST_F(RenderAllocation, CounterSeesAnAllocationInsideAProcessCall) {
    // Makes one allocation in each process call, then hands over to the normal test unit.
    struct Allocating : TestUnit {
        using TestUnit::TestUnit;
        void process(const float* const* in, float* const* out, unsigned ch,
                     unsigned frames) override {
            int* volatile leak = new int(1); // volatile: the pair is not elided
            delete leak;
            TestUnit::process(in, out, ch, frames);
        }
    };
    const AudioComponentDescription d{kEffect, fourCC("Allc"), kManufacturer, 0, 0};
    auto* iface = orv::Dispatch<Allocating>::factory(&d);
    ASSERT_EQ(iface->Open(iface, nullptr), noErr);
    // The instance is reached through the dispatch block behind the interface pointer, because
    // this test calls the unit's methods directly.
    auto* unit = reinterpret_cast<orv::Dispatch<Allocating>::Block*>(iface)->instance;
    Source src;
    AURenderCallbackStruct cb = src.asCallback();
    unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                      sizeof cb);
    ASSERT_EQ(unit->initialize(), noErr);
    Buffers out(2, 64);
    std::size_t allocations = 0;
    std::thread([&] {
        AudioTimeStamp ts{};
        quorvel::allocations::start();
        unit->render(nullptr, &ts, 0, 64, out.list);
        allocations = quorvel::allocations::stop();
    }).join();
    // One render of 64 frames makes one process call, and the new and delete pair counts as one.
    EXPECT_EQ(allocations, 1u);
    iface->Close(iface);
}

} // namespace
