// A unit's render thread racing the threads a host and its panel use, for the tests the
// thread-sanitizer build runs. The render thread renders while the calling thread (the main
// thread of a panel, or a host's automation thread) works on the same unit. What the tests check
// holds under any interleaving: every call succeeds and the output stays finite; the sanitizer
// reports the data races.
#pragma once

#include "framework/au/Types.h"
#include "support/SineSource.h"
#include "support/StreamFormat.h"

#include <AppKit/RunLoop.h>
#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvtest::race {

// A unit opened from `component` in stereo at 48 kHz, pulling a sine, initialized; disposed with
// the object unless closed before.
class RaceUnit {
public:
    explicit RaceUnit(AudioComponent component) {
        source.amplitude = 0.5;
        if (AudioComponentInstanceNew(component, &au) != noErr || !au) {
            ADD_FAILURE() << "the unit does not open";
            au = nullptr;
            return;
        }
        EXPECT_EQ(setFormats(au, 48000, 2), noErr);
        AURenderCallbackStruct cb{&SineSource::pull, &source};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &cb, sizeof cb),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(au), noErr);
    }
    ~RaceUnit() { close(); }
    RaceUnit(const RaceUnit&) = delete;
    RaceUnit& operator=(const RaceUnit&) = delete;

    void close() {
        if (au) AudioComponentInstanceDispose(au);
        au = nullptr;
    }

    AudioUnit au = nullptr;
    SineSource source;
};

// Renders 256-frame stereo slices on a thread of its own until stopped, optionally scheduling
// parameter events before each slice as a host's automation does on the render thread.
class RenderThread {
public:
    explicit RenderThread(AudioUnit au, std::vector<AudioUnitParameterEvent> automation = {})
        : au(au), automation(std::move(automation)) {
        for (auto& channel : out)
            channel.assign(kFrames, 0.0f);
        list->mNumberBuffers = 2;
        thread = std::thread([this] { run(); });
    }
    ~RenderThread() { stop(); }
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Waits until `count` more slices have been rendered (or rendering failed).
    void waitForRenders(std::uint32_t count) const {
        const std::uint32_t target = renders.load() + count;
        while (renders.load() < target && failures.load() == 0)
            std::this_thread::yield();
    }
    void stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }

    static constexpr UInt32 kFrames = 256;
    std::atomic<std::uint32_t> renders{0};
    std::atomic<std::uint32_t> failures{0};
    std::atomic<std::uint64_t> nonFinite{0};

private:
    void run() {
        AudioTimeStamp ts{};
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        std::size_t next = 0;
        while (!done.load()) {
            if (!automation.empty()) {
                AudioUnitScheduleParameters(au, &automation[next], 1);
                next = (next + 1) % automation.size();
            }
            for (UInt32 c = 0; c < 2; ++c)
                list->mBuffers[c] = {1, kFrames * sizeof(float), out[c].data()};
            AudioUnitRenderActionFlags flags = 0;
            if (AudioUnitRender(au, &flags, &ts, 0, kFrames, list) != noErr) ++failures;
            std::uint64_t bad = 0;
            for (const auto& channel : out)
                for (float x : channel)
                    bad += !std::isfinite(x);
            nonFinite += bad;
            ts.mSampleTime += kFrames;
            ++renders;
        }
    }

    AudioUnit au;
    std::vector<AudioUnitParameterEvent> automation;
    std::array<std::vector<float>, 2> out;
    std::vector<std::uint8_t> storage =
        std::vector<std::uint8_t>(sizeof(AudioBufferList) + sizeof(AudioBuffer));
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(storage.data());
    std::atomic<bool> done{false};
    std::thread thread;
};

// An immediate parameter event for the render thread's automation.
inline AudioUnitParameterEvent immediate(AudioUnitParameterID id, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.value = value;
    return e;
}

struct Parameter {
    AudioUnitParameterID id;
    AudioUnitParameterInfo info;
    bool meter() const { return info.flags & kAudioUnitParameterFlag_MeterReadOnly; }
};

inline std::vector<Parameter> parameters(AudioUnit au) {
    UInt32 size = 0;
    Boolean writable = false;
    std::vector<Parameter> list;
    if (AudioUnitGetPropertyInfo(au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                 &size, &writable) != noErr)
        return list;
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    AudioUnitGetProperty(au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                         ids.data(), &size);
    for (AudioUnitParameterID id : ids) {
        Parameter p{id, {}};
        UInt32 infoSize = sizeof p.info;
        if (AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                 &p.info, &infoSize) == noErr)
            list.push_back(p);
        if (p.info.cfNameString && (p.info.flags & kAudioUnitParameterFlag_CFNameRelease))
            CFRelease(p.info.cfNameString);
    }
    return list;
}

inline CFIndex factoryPresetCount(AudioUnit au) {
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &presets, &size) != noErr ||
        !presets)
        return 0;
    const CFIndex count = CFArrayGetCount(presets);
    CFRelease(presets);
    return count;
}

// A host thread writes every writable parameter, switches factory presets and bypass while the
// render thread renders.
inline void hostWritesWhileRendering(AudioComponent component) {
    RaceUnit unit(component);
    ASSERT_NE(unit.au, nullptr);
    std::vector<Parameter> writable;
    for (const auto& p : parameters(unit.au))
        if (!p.meter() && (p.info.flags & kAudioUnitParameterFlag_IsWritable))
            writable.push_back(p);
    const CFIndex presets = factoryPresetCount(unit.au);
    RenderThread render(unit.au);
    std::thread host([&] {
        for (int round = 0; round < 200; ++round) {
            for (const auto& p : writable) {
                const float t = static_cast<float>((round * 7 + p.id * 3) % 11) / 10.0f;
                const float v = p.info.minValue + t * (p.info.maxValue - p.info.minValue);
                EXPECT_EQ(AudioUnitSetParameter(unit.au, p.id, kAudioUnitScope_Global, 0, v, 0),
                          noErr);
            }
            if (presets > 0 && round % 8 == 0) {
                AUPreset preset{static_cast<SInt32>((round / 8) % presets), nullptr};
                EXPECT_EQ(AudioUnitSetProperty(unit.au, kAudioUnitProperty_PresentPreset,
                                               kAudioUnitScope_Global, 0, &preset, sizeof preset),
                          noErr);
            }
            if (round % 16 == 5 || round % 16 == 9) {
                const UInt32 bypass = round % 16 == 5;
                EXPECT_EQ(AudioUnitSetProperty(unit.au, kAudioUnitProperty_BypassEffect,
                                               kAudioUnitScope_Global, 0, &bypass, sizeof bypass),
                          noErr);
            }
            if (round % 25 == 0) render.waitForRenders(1);
        }
    });
    host.join();
    render.waitForRenders(2);
    render.stop();
    plat::RunLoop::main().drain();
    EXPECT_EQ(render.failures.load(), 0u);
    EXPECT_EQ(render.nonFinite.load(), 0u);
}

// The panel's poll on the main thread reads the meters, the render status (render counter and
// bypass) and the unit's own properties while the render thread renders, and runs the main
// queue's work as the panel's run loop does.
inline void panelPollsWhileRendering(AudioComponent component,
                                     std::vector<AudioUnitPropertyID> customProperties = {}) {
    RaceUnit unit(component);
    ASSERT_NE(unit.au, nullptr);
    std::vector<Parameter> meters;
    for (const auto& p : parameters(unit.au))
        if (p.meter()) meters.push_back(p);
    RenderThread render(unit.au);
    std::uint32_t lastCount = 0;
    std::vector<std::uint8_t> buffer(256);
    for (int poll = 0; poll < 300; ++poll) {
        for (const auto& m : meters) {
            AudioUnitParameterValue v = 0;
            ASSERT_EQ(AudioUnitGetParameter(unit.au, m.id, kAudioUnitScope_Global, 0, &v), noErr);
            EXPECT_TRUE(std::isfinite(v)) << "meter " << m.id;
        }
        orv::RenderStatus status{};
        UInt32 size = sizeof status;
        ASSERT_EQ(AudioUnitGetProperty(unit.au, orv::kRenderStatusProperty, kAudioUnitScope_Global,
                                       0, &status, &size),
                  noErr);
        EXPECT_GE(status.renderCount, lastCount);
        lastCount = status.renderCount;
        for (AudioUnitPropertyID id : customProperties) {
            UInt32 wanted = 0;
            Boolean writable = false;
            ASSERT_EQ(AudioUnitGetPropertyInfo(unit.au, id, kAudioUnitScope_Global, 0, &wanted,
                                               &writable),
                      noErr);
            ASSERT_LE(wanted, buffer.size());
            UInt32 got = wanted;
            ASSERT_EQ(
                AudioUnitGetProperty(unit.au, id, kAudioUnitScope_Global, 0, buffer.data(), &got),
                noErr);
        }
        plat::RunLoop::main().drain();
        if (poll % 30 == 0) render.waitForRenders(1);
    }
    render.stop();
    EXPECT_GT(lastCount, 0u);
    EXPECT_EQ(render.failures.load(), 0u);
    EXPECT_EQ(render.nonFinite.load(), 0u);
}

// The lock switch turned on and off by automation on the render thread and by a host thread,
// each zeroing the locked parameter and leaving a notification for the main queue, while the
// main thread polls and runs the queue; the unit is then closed on the main thread with
// notifications still queued, which must be dropped. Repeated over a few units.
inline void lockNotificationRacesClose(AudioComponent component, AudioUnitParameterID lockSwitch,
                                       AudioUnitParameterID locked, float lockedValue) {
    struct Heard {
        std::atomic<int> count{0};
        static void proc(void* self, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
            ++static_cast<Heard*>(self)->count;
        }
    } heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(&Heard::proc, &heard, &listener), noErr);
    auto& loop = plat::RunLoop::main();
    for (int cycle = 0; cycle < 6; ++cycle) {
        RaceUnit unit(component);
        ASSERT_NE(unit.au, nullptr);
        const AudioUnitParameter param{unit.au, locked, kAudioUnitScope_Global, 0};
        ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &param), noErr);
        RenderThread render(unit.au, {immediate(lockSwitch, 1), immediate(lockSwitch, 0),
                                      immediate(locked, lockedValue)});
        std::atomic<bool> hostDone{false};
        std::thread host([&] {
            for (int i = 0; i < 100; ++i) {
                AudioUnitSetParameter(unit.au, locked, kAudioUnitScope_Global, 0, lockedValue, 0);
                AudioUnitSetParameter(unit.au, lockSwitch, kAudioUnitScope_Global, 0, 1, 0);
                AudioUnitSetParameter(unit.au, lockSwitch, kAudioUnitScope_Global, 0, 0, 0);
            }
            hostDone = true;
        });
        orv::RenderStatus status{};
        while (!hostDone.load()) {
            UInt32 size = sizeof status;
            AudioUnitGetProperty(unit.au, orv::kRenderStatusProperty, kAudioUnitScope_Global, 0,
                                 &status, &size);
            loop.drain();
        }
        host.join();
        render.waitForRenders(4);
        render.stop();
        loop.drain();
        EXPECT_EQ(render.failures.load(), 0u);
        // Leave the last notifications queued, close, then run them.
        AudioUnitSetParameter(unit.au, lockSwitch, kAudioUnitScope_Global, 0, 1, 0);
        UInt32 size = sizeof status;
        AudioUnitGetProperty(unit.au, orv::kRenderStatusProperty, kAudioUnitScope_Global, 0,
                             &status, &size);
        unit.close();
        const int before = heard.count.load();
        loop.drain();
        EXPECT_EQ(heard.count.load(), before) << "a closed unit's notification was delivered";
        AUListenerRemoveParameter(listener, nullptr, &param);
    }
    EXPECT_GT(heard.count.load(), 0);
    AUListenerDispose(listener);
}

} // namespace orvtest::race
