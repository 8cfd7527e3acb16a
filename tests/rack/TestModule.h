// A configurable effect for the rack's tests, registered in this process under any subtype:
// GAIN (dB) then OFFSET (added after the gain, so that two modules do not commute), LATENCY and
// TAIL (seconds), FAIL (its render returns an error), FOREIGN (it returns output buffers of its
// own) and STALL (its render waits while `hold` is set). It records the sample time and the rack
// format it was given and its renders and resets in read-only parameters, and hands out its own
// address through a custom property.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "framework/au/Dispatch.h"

#include <AudioToolbox/AudioToolbox.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace racktest {

constexpr AudioUnitPropertyID kModuleSelfProperty = 64001;

enum ModuleParam : unsigned {
    kGain,
    kLatency,
    kTail,
    kFail,
    kForeign,
    kStall,
    kAutoGain,
    kOffset,
    kSampleTime, // meters from here on
    kRate,
    kChannels,
    kFrames,
    kRenders,
    kResets,
    kModuleParamCount
};

inline std::vector<orv::ParamDef> moduleParams() {
    auto meter = [](const char* name) {
        return orv::ParamDef{.name = name, .minValue = -1e9f, .maxValue = 1e9f, .meter = true};
    };
    return {
        {.name = "GAIN", .minValue = -60, .maxValue = 24, .unit = kAudioUnitParameterUnit_Decibels},
        {.name = "LATENCY", .minValue = 0, .maxValue = 1, .unit = kAudioUnitParameterUnit_Seconds},
        {.name = "TAIL", .minValue = 0, .maxValue = 20, .unit = kAudioUnitParameterUnit_Seconds},
        {.name = "FAIL", .minValue = 0, .maxValue = 1, .unit = kAudioUnitParameterUnit_Boolean},
        {.name = "FOREIGN", .minValue = 0, .maxValue = 1, .unit = kAudioUnitParameterUnit_Boolean},
        {.name = "STALL",
         .minValue = 0,
         .maxValue = 2000,
         .unit = kAudioUnitParameterUnit_Milliseconds},
        {.name = "AUTO GAIN",
         .minValue = 0,
         .maxValue = 1,
         .unit = kAudioUnitParameterUnit_Indexed,
         .valueStrings = {"Off", "On"}},
        {.name = "OFFSET", .minValue = -1, .maxValue = 1},
        meter("SAMPLE TIME"),
        meter("RATE"),
        meter("CHANNELS"),
        meter("FRAMES"),
        meter("RENDERS"),
        meter("RESETS"),
    };
}

class TestModule : public orv::AudioUnitBase {
public:
    TestModule(AudioComponentInstance ci, const AudioComponentDescription& d)
        : AudioUnitBase(ci, d,
                        {.params = moduleParams(),
                         .presets = {{"Unity", {0}}, {"Loud", {12}}},
                         .layouts = {{1, 1}, {2, 2}}}) {
        snapshot().setMeter(kSampleTime, -1.0f);
        ++live;
    }
    ~TestModule() override { --live; }

    // Modules of this kind alive in the process.
    static inline std::atomic<int> live{0};

    void prepare(double sampleRate, unsigned maxFrames, unsigned chans) override {
        snapshot().setMeter(kRate, static_cast<float>(sampleRate));
        snapshot().setMeter(kChannels, static_cast<float>(chans));
        snapshot().setMeter(kFrames, static_cast<float>(maxFrames));
        for (auto& b : own)
            b.assign(maxFrames, 0.0f);
    }
    void reset() override { snapshot().setMeter(kResets, snapshot().value(kResets) + 1); }
    void process(const float* const* in, float* const* out, unsigned chans,
                 unsigned frames) override {
        const float g = std::pow(10.0f, snapshot().value(kGain) / 20.0f);
        const float offset = snapshot().value(kOffset);
        for (unsigned c = 0; c < chans; ++c)
            for (unsigned i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * g + offset;
    }
    double latencySeconds() const override { return snapshot().value(kLatency); }
    double tailTime() const override { return snapshot().value(kTail); }
    unsigned customPropertySize(unsigned id) const override {
        return id == kModuleSelfProperty ? sizeof(TestModule*) : 0;
    }
    bool customProperty(unsigned id, void* out) override {
        if (id != kModuleSelfProperty) return false;
        *static_cast<TestModule**>(out) = this;
        return true;
    }

    // Changes the reported latency and tells the Latency listeners, as a module does on its own.
    void announceLatency(float seconds) {
        setParameter(kLatency, kAudioUnitScope_Global, 0, seconds);
        notify(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    }
    float value(unsigned id) const { return snapshot().value(id); }

    // The render selector: the base's render, then the faults the test asked for.
    OSStatus renderHook(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                        UInt32 frames, AudioBufferList* io) {
        inRender.store(true);
        for (int i = 0; i < 5000 && snapshot().value(kStall) >= 0.5f && hold.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snapshot().setMeter(kSampleTime, static_cast<float>(ts->mSampleTime));
        snapshot().setMeter(kRenders, snapshot().value(kRenders) + 1);
        OSStatus result;
        if (snapshot().value(kFail) >= 0.5f) {
            result = kAudioUnitErr_CannotDoInCurrentContext;
        } else if (snapshot().value(kForeign) >= 0.5f && io->mNumberBuffers <= own.size()) {
            // Render into buffers of our own and hand those back.
            std::array<std::byte, sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)> storage{};
            auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
            list->mNumberBuffers = io->mNumberBuffers;
            for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
                list->mBuffers[c] = {1, frames * 4u, own[c].data()};
            result = render(flags, ts, bus, frames, list);
            for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
                io->mBuffers[c].mData = own[c].data();
        } else {
            result = render(flags, ts, bus, frames, io);
        }
        inRender.store(false);
        return result;
    }

    std::atomic<bool> inRender{false};
    // While set, a module with STALL on stays inside its render (at most five seconds).
    static inline std::atomic<bool> hold{false};

private:
    std::array<std::vector<float>, 2> own;
};

struct ModuleDispatch {
    using D = orv::Dispatch<TestModule>;
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                           UInt32 bus, UInt32 frames, AudioBufferList* io) {
        return static_cast<D::Block*>(self)->instance->renderHook(flags, ts, bus, frames, io);
    }
    static AudioComponentMethod Lookup(SInt16 selector) {
        if (selector == kAudioUnitRenderSelect)
            return reinterpret_cast<AudioComponentMethod>(&ModuleDispatch::Render);
        return D::Lookup(selector);
    }
    static AudioComponentPlugInInterface* factory(const AudioComponentDescription* d) {
        AudioComponentPlugInInterface* iface = D::factory(d);
        if (iface) iface->Lookup = &ModuleDispatch::Lookup;
        return iface;
    }
};

} // namespace racktest
