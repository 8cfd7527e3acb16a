// Rendering allocates nothing: every allocation function is counted while the
// rendering thread is inside a render call.
#include "TestUnits.h"

#include <atomic>
#include <thread>

#if !defined(ORV_SANITIZE)
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};

inline void count() {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
    count();
    return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    count();
    void* p = __libc_memalign(a, n);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
}

void* operator new(size_t n) {
    count();
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a) {
    count();
    if (void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
#endif

using namespace orvtest;

namespace {

OSStatus quietNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                     AudioBufferList*) {
    return noErr;
}

// Renders `blocks` times on a thread of its own and returns the allocations made there.
int allocationsWhileRendering(AudioUnit au, AudioBufferList* io, UInt32 frames, int blocks) {
#if defined(ORV_SANITIZE)
    (void)au, (void)io, (void)frames, (void)blocks;
    return 0;
#else
    gAllocations = 0;
    OSStatus worst = noErr;
    std::thread renderer([&] {
        AudioTimeStamp ts{};
        tCounting = true;
        for (int i = 0; i < blocks; ++i) {
            AudioUnitRenderActionFlags flags = 0;
            ts.mSampleTime = double(i) * frames;
            if (OSStatus e = AudioUnitRender(au, &flags, &ts, 0, frames, io)) worst = e;
        }
        tCounting = false;
    });
    renderer.join();
    EXPECT_EQ(worst, noErr);
    return gAllocations.load();
#endif
}

class RenderAllocation : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(ORV_SANITIZE)
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
#endif
    }
};

TEST_F(RenderAllocation, EffectRenderAllocatesNothing) {
    EffectUnit u;
    Source src;
    ASSERT_EQ(connectSource(u.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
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
    EXPECT_GT(src.pulls, 0);
}

TEST_F(RenderAllocation, InstrumentRenderWithQueuedEventsAllocatesNothing) {
    InstrumentUnit u;
    ASSERT_EQ(AudioUnitInitialize(u.au), noErr);
    for (UInt32 i = 0; i < 512; ++i)
        ASSERT_EQ(u.unit->midiEvent(0x90, 60, 100, 511 - i), noErr);
    Buffers out(2, 512);
    EXPECT_EQ(allocationsWhileRendering(u.au, out.list, 512, 1), 0);
    EXPECT_GT(u.unit->stepCount, 512u);
}

// Guards the counter itself: an allocation on the rendering thread is seen.
TEST_F(RenderAllocation, CounterSeesAnAllocationInsideAProcessCall) {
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
    auto* unit = reinterpret_cast<orv::Dispatch<Allocating>::Block*>(iface)->instance;
    Source src;
    AURenderCallbackStruct cb = src.asCallback();
    unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                      sizeof cb);
    ASSERT_EQ(unit->initialize(), noErr);
    Buffers out(2, 64);
#if !defined(ORV_SANITIZE)
    gAllocations = 0;
    std::thread([&] {
        AudioTimeStamp ts{};
        tCounting = true;
        unit->render(nullptr, &ts, 0, 64, out.list);
        tCounting = false;
    }).join();
    EXPECT_EQ(gAllocations.load(), 1);
#endif
    iface->Close(iface);
}

} // namespace
