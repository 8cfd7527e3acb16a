// A host for the rack in this process: the rack and the test modules registered in-process, the
// rack opened through the registry, its input fed from host buffers and its output rendered.
#pragma once

#include "TestModule.h"
#include "framework/au/Dispatch.h"
#include "framework/au/TestUnits.h"
#include "framework/ui/CFText.h"
#include "rack/Rack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace racktest {

using orv::rack::Rack;
using orvtest::fourCC;

constexpr OSType kMaker = fourCC("Qvrl");
constexpr OSType kModuleA = fourCC("Tmda");
constexpr OSType kModuleB = fourCC("Tmdb");
// Not registered by registerComponents, so it stands for an effect that is not installed.
constexpr OSType kUnregistered = fourCC("Tmdz");

// Maker and type can be overridden to build descriptions that should be refused. In a component
// search a zero field matches anything.
inline AudioComponentDescription effect(OSType subtype, OSType maker = kMaker,
                                        OSType type = kAudioUnitType_Effect) {
    return {type, subtype, maker, 0, 0};
}

inline void registerComponents() {
    // Each RackHost calls this, while registrations last for the whole process; the static runs
    // them once.
    static const bool done = [] {
        for (auto [subtype, name] : {std::pair{kModuleA, "QUORVEL REVUZ: TESTMODA"},
                                     std::pair{kModuleB, "QUORVEL REVUZ: TESTMODB"}}) {
            const AudioComponentDescription d = effect(subtype);
            CFStringRef n = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
            AudioComponentRegister(&d, n, 1, &ModuleDispatch::factory);
            CFRelease(n);
        }
        // The rack is built into this test program, so the object behind the unit is of the same
        // Rack class the tests are compiled with.
        const AudioComponentDescription rack = effect(fourCC("Qrak"));
        AudioComponentRegister(&rack, CFSTR("QUORVEL REVUZ: QUORVELRACK"), 0x10401,
                               &orv::Dispatch<Rack>::factory);
        return true;
    }();
    (void)done;
}

// Returns null for an empty slot and for a unit that does not answer the property, so callers can
// tell a test module from other effects.
inline TestModule* moduleOf(AudioUnit unit) {
    TestModule* m = nullptr;
    UInt32 size = sizeof m;
    if (!unit || AudioUnitGetProperty(unit, kModuleSelfProperty, kAudioUnitScope_Global, 0, &m,
                                      &size) != noErr)
        return nullptr;
    return m;
}

// One opened rack and the host buffers around it.
class RackHost {
public:
    static constexpr UInt32 kFrames = 512;

    // Opens the rack without initialising it, so a test can load modules before start is called.
    // The buffers are stereo until start sizes them for its own channel count.
    RackHost() {
        registerComponents();
        const AudioComponentDescription d = effect(fourCC("Qrak"));
        AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &au);
        UInt32 size = sizeof rack;
        AudioUnitGetProperty(au, orv::rack::kRackInstanceProperty, kAudioUnitScope_Global, 0, &rack,
                             &size);
        input.assign(2, std::vector<float>(kFrames, 0.0f));
        output.assign(2, std::vector<float>(kFrames, 0.0f));
    }
    ~RackHost() {
        if (au) AudioComponentInstanceDispose(au);
    }
    // The input callback holds this object's address and the destructor disposes the unit, so a
    // copy would lead to a second disposal.
    RackHost(const RackHost&) = delete;
    RackHost& operator=(const RackHost&) = delete;

    // Formats, frame limit, input callback and Initialize.
    OSStatus start(double rate = 48000.0, UInt32 channels = 2) {
        input.assign(channels, std::vector<float>(kFrames, 0.0f));
        output.assign(channels, std::vector<float>(kFrames, 0.0f));
        orvtest::setFormats(au, rate, channels);
        const UInt32 frames = kFrames;
        AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                             0, &frames, sizeof frames);
        AURenderCallbackStruct cb{&RackHost::pull, this};
        AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                             &cb, sizeof cb);
        return AudioUnitInitialize(au);
    }

    OSStatus render(UInt32 frames = kFrames) {
        orvtest::Buffers out(static_cast<UInt32>(output.size()), frames);
        // Points the buffer list at the member vectors, so the rendered samples can be read from
        // output afterwards. They are overwritten by the next render.
        for (UInt32 c = 0; c < output.size(); ++c)
            out.list->mBuffers[c].mData = output[c].data();
        AudioUnitRenderActionFlags flags = 0;
        // Each render starts at sample time 0; the time does not advance from call to call.
        AudioTimeStamp ts{};
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        return AudioUnitRender(au, &flags, &ts, 0, frames, out.list);
    }

    void fill(float value) {
        for (auto& ch : input)
            std::fill(ch.begin(), ch.end(), value);
    }

    // The subtype alone decides what is opened. The name is just the slot's label and need not
    // match the registered one.
    bool loadModule(int slot, OSType subtype = kModuleA, const std::string& name = "TESTMOD") {
        return rack->load(slot, effect(subtype), name, nullptr);
    }
    TestModule* module(int slot) { return moduleOf(rack->units[slot].load()); }

    void set(unsigned id, float value) {
        AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, value, 0);
    }
    // Gives 0 when the read fails, which looks the same as a parameter that is really 0.
    float get(unsigned id) const {
        float v = 0;
        AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v);
        return v;
    }

    AudioUnit au = nullptr;
    // Points at the object inside au and must not be used once au is disposed.
    Rack* rack = nullptr;
    std::vector<std::vector<float>> input, output;

private:
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<RackHost*>(refCon);
        // Bounded by both the request and the stored channels. Each pull copies from the start of
        // input, so successive renders get the same samples unless a test refills it.
        for (UInt32 c = 0; c < io->mNumberBuffers && c < self->input.size(); ++c)
            std::copy_n(self->input[c].data(), frames, static_cast<float*>(io->mBuffers[c].mData));
        return noErr;
    }
};

inline float moduleValue(AudioUnit unit, unsigned id) {
    float v = 0;
    AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v);
    return v;
}

inline void setModule(AudioUnit unit, unsigned id, float value) {
    AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
}

} // namespace racktest
