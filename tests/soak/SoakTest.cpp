// Many units at once for a fixed time: several instances of every effect bundle found and two
// racks, rendered by several threads at once, each at its own sample rate and block sizes, while
// other threads automate parameters, switch presets and bypass, save and restore state and change
// the racks' chains, and the main thread reads the meters as a panel's poll does.
//
// Fails on a render error, a non-finite output sample (the input is always finite), an
// allocation or a lock on a render thread, a saved state that does not come back byte for byte
// after a restore (into the same unit and into another instance), and any failing call. Leaks
// are the sanitizer build's to find. Prints how much it did.
//
//   ORV_SOAK_SECONDS    how long to render (default 20)
//   ORV_SOAK_INSTANCES  instances of each effect (default 3)
//   ORV_SOAK_EFFECTS    only these effects, by name, separated by commas (default every one)
#include "LockCounter.h"
#include "framework/au/Types.h"
#include "support/FourCC.h"
#include "support/RenderRace.h"
#include "support/StreamFormat.h"
#include "tools/AllocationCounter.h"

#include <AppKit/RunLoop.h>
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/BundleLoader.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double envNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atof(text) : fallback;
}

// A small random generator each thread keeps for itself.
class SoakRandom {
public:
    explicit SoakRandom(std::uint32_t seed) : state(seed ? seed : 1) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint32_t below(std::size_t n) { return n ? next() % static_cast<std::uint32_t>(n) : 0; }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }

private:
    std::uint32_t state;
};

struct SoakParameter {
    AudioUnitParameterID id;
    float minValue;
    float maxValue;
};

// One render thread's sample rate and the block sizes it cycles through.
struct RenderPlan {
    double rate;
    std::array<UInt32, 4> blocks;
};
constexpr RenderPlan kPlans[] = {
    {44100, {64, 64, 64, 64}}, {48000, {1, 37, 480, 512}}, {96000, {128, 17, 256, 512}}};
constexpr int kRenderThreads = static_cast<int>(std::size(kPlans));
constexpr UInt32 kMaxBlock = 512;

// One opened unit. Control threads take `control` before changing it; a state round trip also
// sets `frozen`, which stops its render thread's automation.
struct SoakUnit {
    std::string name;
    AudioUnit au = nullptr;
    bool rack = false;
    int kind = 0; // instances of one effect share a kind
    int thread = 0;
    std::vector<SoakParameter> writable;
    std::vector<AudioUnitParameterID> meters;
    SInt32 presets = 0;
    std::mutex control;
    std::atomic<bool> frozen{false};
    bool bypassed = false;

    // The input: noise at a level that changes from block to block, now and then silence or
    // a full-scale burst, always finite.
    SoakRandom input{1};
    AudioTimeStamp time{};

    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* u = static_cast<SoakUnit*>(refCon);
        const std::uint32_t pick = u->input.below(16);
        const float level = pick == 0 ? 0.0f : pick == 1 ? 4.0f : 0.5f * u->input.unit();
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
            auto* d = static_cast<float*>(io->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
                d[i] = level * (2.0f * u->input.unit() - 1.0f);
        }
        return noErr;
    }
};

// Failures the threads report, kept for the end of the test.
class Faults {
public:
    void add(std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        if (list.size() < 20) list.push_back(std::move(what));
        ++count;
    }
    std::string text() const {
        std::string all;
        for (const auto& f : list)
            all += "\n  " + f;
        return all;
    }
    std::size_t count = 0;

private:
    std::mutex mutex;
    std::vector<std::string> list;
};

std::vector<SoakParameter> writableParameters(AudioUnit au,
                                              std::vector<AudioUnitParameterID>& meters) {
    std::vector<SoakParameter> writable;
    for (const orvtest::race::Parameter& p : orvtest::race::parameters(au)) {
        if (p.meter())
            meters.push_back(p.id);
        else if (p.info.flags & kAudioUnitParameterFlag_IsWritable)
            writable.push_back({p.id, p.info.minValue, p.info.maxValue});
    }
    return writable;
}

// Opens `component` for render thread `thread`: stereo at that thread's rate, pulling noise.
std::unique_ptr<SoakUnit> openUnit(AudioComponent component, const std::string& name, int kind,
                                   int thread, bool rack) {
    auto u = std::make_unique<SoakUnit>();
    u->name = name;
    u->kind = kind;
    u->thread = thread;
    u->rack = rack;
    u->input = SoakRandom(static_cast<std::uint32_t>(kind * 131 + thread * 7 + 1));
    u->time.mFlags = kAudioTimeStampSampleTimeValid;
    if (AudioComponentInstanceNew(component, &u->au) != noErr || !u->au) {
        ADD_FAILURE() << name << " does not open";
        return nullptr;
    }
    EXPECT_EQ(orvtest::setFormats(u->au, kPlans[thread].rate, 2), noErr) << name;
    AURenderCallbackStruct cb{&SoakUnit::pull, u.get()};
    EXPECT_EQ(AudioUnitSetProperty(u->au, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &cb, sizeof cb),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(u->au), noErr) << name;
    u->writable = writableParameters(u->au, u->meters);
    u->presets = static_cast<SInt32>(orvtest::race::factoryPresetCount(u->au));
    return u;
}

// Whether the effect named `name` ("MAKER: NAME") is one ORV_SOAK_EFFECTS asks for.
bool wanted(const std::string& name) {
    const char* list = std::getenv("ORV_SOAK_EFFECTS");
    if (!list || !*list) return true;
    const std::string own =
        name.substr(name.rfind(": ") == std::string::npos ? 0 : name.rfind(": ") + 2);
    const std::string all = std::string(",") + list + ",";
    return all.find("," + own + ",") != std::string::npos;
}

std::string componentName(AudioComponent c) {
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(c, &name) != noErr || !name) return "?";
    char text[256] = "";
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(name);
    return text;
}

// What the render threads counted, summed when they end.
struct RenderTotals {
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> renderErrors{0};
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> locks{0};
};

// Renders its units in turn, block sizes from its plan, until stopped; schedules a parameter
// event now and then on the render thread as a host's automation does.
class RenderWorker {
public:
    RenderWorker(int index, std::vector<SoakUnit*> units, RenderTotals& totals, Faults& faults)
        : index(index), units(std::move(units)), totals(totals), faults(faults) {
        for (auto& channel : out)
            channel.assign(kMaxBlock, 0.0f);
        list->mNumberBuffers = 2;
    }
    void start() {
        thread = std::thread([this] { run(); });
    }
    void stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }
    // Waits until every unit of this thread has been rendered `count` more times.
    void waitForPasses(std::uint64_t count) const {
        const std::uint64_t target = passes.load() + count;
        while (passes.load() < target && !done.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

private:
    void run() {
        const RenderPlan& plan = kPlans[index];
        SoakRandom random(static_cast<std::uint32_t>(index + 11));
        std::uint64_t blocks = 0, errors = 0;
        std::size_t next = 0;
        quorvel::allocations::start();
        orvtest::locks::start();
        while (!done.load(std::memory_order_relaxed)) {
            for (SoakUnit* u : units) {
                const UInt32 frames = plan.blocks[next++ % plan.blocks.size()];
                if (!u->writable.empty() && !u->frozen.load() && random.below(4) == 0) {
                    const SoakParameter& p = u->writable[random.below(u->writable.size())];
                    AudioUnitParameterEvent e{};
                    e.scope = kAudioUnitScope_Global;
                    e.parameter = p.id;
                    e.eventType = kParameterEvent_Immediate;
                    e.eventValues.immediate.value =
                        p.minValue + random.unit() * (p.maxValue - p.minValue);
                    if (AudioUnitScheduleParameters(u->au, &e, 1) != noErr) ++errors;
                }
                for (UInt32 c = 0; c < 2; ++c)
                    list->mBuffers[c] = {1, frames * static_cast<UInt32>(sizeof(float)),
                                         out[c].data()};
                AudioUnitRenderActionFlags flags = 0;
                if (AudioUnitRender(u->au, &flags, &u->time, 0, frames, list) != noErr) ++errors;
                u->time.mSampleTime += frames;
                ++blocks;
                for (const auto& channel : out)
                    for (UInt32 i = 0; i < frames; ++i)
                        if (!std::isfinite(channel[i])) {
                            // Leaves the render thread's counting for the report only.
                            nonFinite(*u);
                            break;
                        }
            }
            passes.fetch_add(1);
        }
        totals.locks += orvtest::locks::stop();
        totals.allocations += quorvel::allocations::stop();
        totals.blocks += blocks;
        totals.renderErrors += errors;
    }

    void nonFinite(const SoakUnit& u) {
        if (reported) return;
        reported = true;
        const std::size_t allocations = quorvel::allocations::stop();
        const std::size_t locks = orvtest::locks::stop();
        faults.add(u.name + " (" + std::to_string(kPlans[index].rate) +
                   " Hz): non-finite output for finite input");
        quorvel::allocations::start();
        orvtest::locks::start();
        totals.allocations += allocations;
        totals.locks += locks;
    }

    int index;
    std::vector<SoakUnit*> units;
    RenderTotals& totals;
    Faults& faults;
    std::array<std::vector<float>, 2> out;
    std::vector<std::uint8_t> storage =
        std::vector<std::uint8_t>(sizeof(AudioBufferList) + sizeof(AudioBuffer));
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(storage.data());
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> passes{0};
    bool reported = false;
    std::thread thread;
};

// A saved state as the bytes of its XML property list.
std::vector<std::uint8_t> savedBytes(AudioUnit au) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                             &size) != noErr ||
        !state)
        return {};
    CFDataRef data =
        CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    CFRelease(state);
    if (!data) return {};
    const UInt8* bytes = CFDataGetBytePtr(data);
    std::vector<std::uint8_t> out(bytes, bytes + CFDataGetLength(data));
    CFRelease(data);
    return out;
}

OSStatus restoreBytes(AudioUnit au, const std::vector<std::uint8_t>& bytes) {
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef state =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!state) return -1;
    const OSStatus err = AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo,
                                              kAudioUnitScope_Global, 0, &state, sizeof state);
    CFRelease(state);
    return err;
}

// Where two saved states first differ, with a little of each.
std::string firstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto excerpt = [at](const std::vector<std::uint8_t>& s) {
        const std::size_t from = at > 40 ? at - 40 : 0;
        return std::string(s.begin() + static_cast<long>(std::min(from, s.size())),
                           s.begin() + static_cast<long>(std::min(at + 40, s.size())));
    };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(at) + ": [" + excerpt(a) + "] vs [" +
           excerpt(b) + "]";
}

class Soak {
public:
    Soak(double seconds, int instances) : seconds(seconds), instances(instances) {}

    void open() {
        AudioComponentDescription any{kAudioUnitType_Effect, 0, orvtest::fourCC("Qvrl"), 0, 0};
        const OSType rackType = orvtest::fourCC("Qrak");
        AudioComponent rackComponent = nullptr;
        int kind = 0;
        for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c;
             c = AudioComponentFindNext(c, &any)) {
            AudioComponentDescription d{};
            AudioComponentGetDescription(c, &d);
            if (d.componentSubType == rackType) {
                rackComponent = c;
                continue;
            }
            const std::string name = componentName(c);
            if (!wanted(name)) continue;
            for (int i = 0; i < instances; ++i)
                add(openUnit(c, name, kind, (kind + i) % kRenderThreads, false));
            ++kind;
        }
        effects = kind;
        ASSERT_GT(effects, 0) << "no effect bundles on AU_COMPONENT_PATH";
        ASSERT_NE(rackComponent, nullptr) << "no rack bundle on AU_COMPONENT_PATH";
        for (int r = 0; r < 2; ++r)
            add(openUnit(rackComponent, "rack " + std::to_string(r + 1), kind, r * 2, true));
    }

    void run() {
        RenderTotals totals;
        std::vector<std::unique_ptr<RenderWorker>> workers;
        for (int t = 0; t < kRenderThreads; ++t) {
            std::vector<SoakUnit*> mine;
            for (auto& u : units)
                if (u->thread == t) mine.push_back(u.get());
            workers.push_back(std::make_unique<RenderWorker>(t, mine, totals, faults));
        }
        for (auto& w : workers)
            w->start();
        std::atomic<bool> stop{false};
        std::vector<std::thread> control;
        control.emplace_back([&] { automate(stop); });
        control.emplace_back([&] { switchPresetsAndBypass(stop); });
        control.emplace_back([&] { roundTripStates(stop, workers); });
        pollMeters(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds)));
        stop = true;
        for (auto& t : control)
            t.join();
        for (auto& w : workers)
            w->stop();
        plat::RunLoop::main().drain();
        for (auto& u : units)
            AudioComponentInstanceDispose(u->au);
        units.clear();
        plat::RunLoop::main().drain();

        std::printf("soak: %.0f s, %d effects x %d instances and 2 racks on %d render threads "
                    "(44.1 kHz in blocks of 64, 48 kHz in 1 to 512, 96 kHz in 17 to 512)\n",
                    seconds, effects, instances, kRenderThreads);
        std::printf("soak: %llu blocks, %llu state round trips, %llu chain changes, %llu "
                    "parameter writes, %llu preset and bypass switches, %llu meter polls\n",
                    static_cast<unsigned long long>(totals.blocks.load()),
                    static_cast<unsigned long long>(roundTrips.load()),
                    static_cast<unsigned long long>(chainChanges.load()),
                    static_cast<unsigned long long>(writes.load()),
                    static_cast<unsigned long long>(switches.load()),
                    static_cast<unsigned long long>(polls));
        std::fflush(stdout);

        EXPECT_EQ(faults.count, 0u) << faults.text();
        EXPECT_EQ(totals.renderErrors.load(), 0u) << "failed render or scheduling calls";
        if (quorvel::allocations::available()) {
            EXPECT_EQ(totals.allocations.load(), 0u) << "allocations on the render threads";
        }
        if (orvtest::locks::available()) {
            EXPECT_EQ(totals.locks.load(), 0u) << "locks taken on the render threads";
        }
        EXPECT_GT(totals.blocks.load(), 0u);
        EXPECT_GT(roundTrips.load(), 0u);
        EXPECT_GT(chainChanges.load(), 0u);
    }

private:
    void add(std::unique_ptr<SoakUnit> u) {
        if (u) units.push_back(std::move(u));
    }

    void check(OSStatus err, const SoakUnit& u, const char* what) {
        if (err != noErr) faults.add(u.name + ": " + what + " fails (" + std::to_string(err) + ")");
    }

    // Host automation: any writable parameter of any unit, to any value of its range.
    void automate(const std::atomic<bool>& stop) {
        SoakRandom random(101);
        while (!stop.load()) {
            SoakUnit& u = *units[random.below(units.size())];
            std::unique_lock<std::mutex> lock(u.control, std::try_to_lock);
            if (!lock || u.writable.empty()) continue;
            const SoakParameter& p = u.writable[random.below(u.writable.size())];
            const float v = p.minValue + random.unit() * (p.maxValue - p.minValue);
            check(AudioUnitSetParameter(u.au, p.id, kAudioUnitScope_Global, 0, v, 0), u,
                  "setting a parameter");
            lock.unlock();
            if (++writes % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Factory presets (on a rack: a whole chain) and bypass.
    void switchPresetsAndBypass(const std::atomic<bool>& stop) {
        SoakRandom random(202);
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            SoakUnit& u = *units[random.below(units.size())];
            std::lock_guard<std::mutex> lock(u.control);
            if (u.presets > 0 && random.below(3) != 0) {
                AUPreset preset{
                    static_cast<SInt32>(random.below(static_cast<std::size_t>(u.presets))),
                    nullptr};
                check(AudioUnitSetProperty(u.au, kAudioUnitProperty_PresentPreset,
                                           kAudioUnitScope_Global, 0, &preset, sizeof preset),
                      u, "choosing a factory preset");
                if (u.rack) ++chainChanges;
            } else {
                u.bypassed = !u.bypassed;
                const UInt32 bypass = u.bypassed;
                check(AudioUnitSetProperty(u.au, kAudioUnitProperty_BypassEffect,
                                           kAudioUnitScope_Global, 0, &bypass, sizeof bypass),
                      u, "switching bypass");
            }
            ++switches;
        }
    }

    // Saves one unit's state, restores it into another instance of the same effect (or the other
    // rack, whose chain it replaces) and into itself, and compares what each then saves.
    void roundTripStates(const std::atomic<bool>& stop,
                         const std::vector<std::unique_ptr<RenderWorker>>& workers) {
        SoakRandom random(303);
        while (!stop.load()) {
            SoakUnit& a = *units[random.below(units.size())];
            std::vector<SoakUnit*> others;
            for (auto& u : units)
                if (u.get() != &a && u->kind == a.kind) others.push_back(u.get());
            if (others.empty()) continue;
            SoakUnit& b = *others[random.below(others.size())];
            std::scoped_lock lock(a.control, b.control);
            a.frozen = true;
            b.frozen = true;
            // Automation the render threads scheduled before the freeze has been applied once
            // each unit has been rendered again.
            workers[static_cast<std::size_t>(a.thread)]->waitForPasses(2);
            workers[static_cast<std::size_t>(b.thread)]->waitForPasses(2);
            const std::vector<std::uint8_t> saved = savedBytes(a.au);
            if (saved.empty()) {
                faults.add(a.name + ": saving the state fails");
            } else {
                check(restoreBytes(b.au, saved), b, "restoring another instance's state");
                const std::vector<std::uint8_t> other = savedBytes(b.au);
                if (other != saved)
                    faults.add(b.name + ": a restored state saves differently: " +
                               firstDifference(saved, other));
                check(restoreBytes(a.au, saved), a, "restoring its own state");
                const std::vector<std::uint8_t> again = savedBytes(a.au);
                if (again != saved)
                    faults.add(a.name + ": its own restored state saves differently: " +
                               firstDifference(saved, again));
                if (b.rack) ++chainChanges;
                ++roundTrips;
            }
            a.frozen = false;
            b.frozen = false;
        }
    }

    // The panels' poll: every meter and the render status of every unit, then the main queue.
    void pollMeters(Clock::time_point until) {
        while (Clock::now() < until) {
            for (auto& u : units) {
                for (AudioUnitParameterID id : u->meters) {
                    AudioUnitParameterValue v = 0;
                    check(AudioUnitGetParameter(u->au, id, kAudioUnitScope_Global, 0, &v), *u,
                          "reading a meter");
                    if (!std::isfinite(v)) faults.add(u->name + ": a meter reads non-finite");
                }
                orv::RenderStatus status{};
                UInt32 size = sizeof status;
                check(AudioUnitGetProperty(u->au, orv::kRenderStatusProperty,
                                           kAudioUnitScope_Global, 0, &status, &size),
                      *u, "reading the render status");
            }
            plat::RunLoop::main().drain();
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    double seconds;
    int instances;
    int effects = 0;
    std::vector<std::unique_ptr<SoakUnit>> units;
    Faults faults;
    std::atomic<std::uint64_t> roundTrips{0}, chainChanges{0}, writes{0}, switches{0};
    std::uint64_t polls = 0;
};

TEST(Soak, EveryEffectAndTwoRacksUnderLoad) {
    Soak soak(envNumber("ORV_SOAK_SECONDS", 20),
              static_cast<int>(envNumber("ORV_SOAK_INSTANCES", 3)));
    ASSERT_NO_FATAL_FAILURE(soak.open());
    soak.run();
}

// The render threads' counters see what they look for: an allocation and a lock in this
// program and, through the host command's faulty test bundles where the build has them, an
// allocation inside a bundle's render and non-finite output.
TEST(SoakDetectors, SeeAnAllocationALockAndNonFiniteOutput) {
    if (quorvel::allocations::available()) {
        quorvel::allocations::start();
        auto* block = new int(3);
        asm volatile("" : : "r"(block) : "memory"); // keeps the allocation
        const std::size_t seen = quorvel::allocations::stop();
        delete block;
        EXPECT_GE(seen, 1u);
    }
    if (orvtest::locks::available()) {
        std::mutex m;
        std::thread([&] {
            orvtest::locks::start();
            m.lock();
            m.unlock();
            EXPECT_EQ(orvtest::locks::stop(), 1u);
        }).join();
    }
#ifdef ORV_SOAK_BROKEN_DIR
    setenv("AU_COMPONENT_PATH", ORV_SOAK_BROKEN_DIR, 1);
    PlatAudioComponentRescan();
    struct Case {
        const char* name;
        OSType subtype;
        bool allocates;
        bool nonFinite;
    };
    for (const Case& c : {Case{"Tall", orvtest::fourCC("Tall"), true, false},
                          Case{"Tnan", orvtest::fourCC("Tnan"), false, true}}) {
        SCOPED_TRACE(c.name);
        AudioComponentDescription d{kAudioUnitType_Effect, c.subtype, 0, 0, 0};
        AudioComponent component = AudioComponentFindNext(nullptr, &d);
        ASSERT_NE(component, nullptr);
        auto u = openUnit(component, c.name, 0, 0, false);
        ASSERT_NE(u, nullptr);
        RenderTotals totals;
        Faults faults;
        RenderWorker worker(0, {u.get()}, totals, faults);
        worker.start();
        worker.waitForPasses(64);
        worker.stop();
        AudioComponentInstanceDispose(u->au);
        if (quorvel::allocations::available()) {
            EXPECT_EQ(totals.allocations.load() > 0, c.allocates);
        }
        EXPECT_EQ(faults.count > 0, c.nonFinite);
    }
#endif
}

} // namespace
