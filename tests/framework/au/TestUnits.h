// A small effect unit and a small instrument built on orv::AudioUnitBase, and a
// host-side fixture that opens them through the component registry, for tests
// that drive the framework through the Audio Unit API.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "framework/au/Dispatch.h"
#include "framework/au/FloatMode.h"
#include "support/FourCC.h"
#include "support/StreamFormat.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orv {

// The framework tests' door to the unit base's internals.
struct AudioUnitBaseTestAccess {
    // Hands out the live atomics, so a store through them bypasses AudioUnitSetParameter.
    static std::vector<std::atomic<float>>& values(AudioUnitBase& u) { return u.values; }
    static const std::vector<std::atomic<float>>& values(const AudioUnitBase& u) {
        return u.values;
    }
    static std::uint32_t renders(const AudioUnitBase& u) { return u.renderCount.load(); }
    static const std::vector<float>& outputScratch(const AudioUnitBase& u) {
        return u.outputScratch;
    }
    static const std::vector<float>& inputScratch(const AudioUnitBase& u) { return u.inputScratch; }
    // The locked parameter comes first and the switch that locks it second; both are ints, so the
    // compiler will not notice a swap.
    static void setLockPair(AudioUnitBase& u, int locked, int lock) {
        u.lockedParam = locked;
        u.lockParam = lock;
    }
    static void enableSidechain(AudioUnitBase& u) { u.sidechainEnabled = true; }
    static unsigned sidechainChannels(const AudioUnitBase& u) { return u.sidechainCount; }
    static const float* sidechainChannel(const AudioUnitBase& u, unsigned i) {
        return u.sidechain[i];
    }
    static const HostCallbackInfo& hostCallbacks(const AudioUnitBase& u) { return u.hostCallbacks; }
    // Changes just the rate and channel count of each format; the remaining fields keep their
    // values.
    static void setFormats(AudioUnitBase& u, double inRate, UInt32 inChannels, double outRate,
                           UInt32 outChannels) {
        u.inputFormat.mSampleRate = inRate;
        u.inputFormat.mChannelsPerFrame = inChannels;
        u.outputFormat.mSampleRate = outRate;
        u.outputFormat.mChannelsPerFrame = outChannels;
    }
    static bool initialized(const AudioUnitBase& u) { return u.initialized; }
};

} // namespace orv

namespace orvtest {

using Internals = orv::AudioUnitBaseTestAccess;

constexpr OSType kManufacturer = fourCC("Qvrl");
// The test unit hands out its own address through this custom property.
constexpr AudioUnitPropertyID kSelfProperty = 64001;

// Parameter ids of TestUnit.
enum TestParam : unsigned {
    // The enumerators serve as parameter ids, as indices into testParams() and as positions in a
    // preset's value list, and they appear in saved blobs. Reordering them breaks the byte-level
    // checks; kParamCount has to stay last.
    kGain,     // -24..24 dB
    kMode,     // indexed 0..2 with value strings
    kAutoGain, // lock switch
    kOutput,   // -12..12 dB, held at 0 while AUTO GAIN is on
    kLevel,    // meter
    kLegacy,   // hidden
    kTrim,     // left alone by factory presets
    kParamCount
};

inline std::vector<orv::ParamDef> testParams() {
    // Sized first and then filled by id, so that an entry's index is its parameter id. The numbers
    // are minimum, maximum and default, in that order.
    std::vector<orv::ParamDef> p(kParamCount);
    p[kGain] = {"GAIN", -24.0f, 24.0f, 0.0f, kAudioUnitParameterUnit_Decibels};
    p[kMode] = {
        "MODE", 0.0f, 2.0f, 1.0f, kAudioUnitParameterUnit_Indexed, {"Soft", "Medium", "Hard"}};
    p[kAutoGain] = {"AUTO GAIN", 0.0f, 1.0f, 0.0f, kAudioUnitParameterUnit_Boolean};
    p[kOutput] = {"OUTPUT", -12.0f, 12.0f, 0.0f, kAudioUnitParameterUnit_Decibels};
    p[kLevel] = {"LEVEL", -60.0f, 6.0f, -60.0f, kAudioUnitParameterUnit_Decibels};
    p[kLevel].meter = true;
    p[kLegacy] = {"LEGACY", 0.0f, 1.0f, 0.25f, kAudioUnitParameterUnit_Generic};
    p[kLegacy].hidden = true;
    p[kTrim] = {"TRIM", -6.0f, 6.0f, 0.0f, kAudioUnitParameterUnit_CustomUnit};
    p[kTrim].unitName = "steps";
    p[kTrim].excludeFromPresets = true;
    return p;
}

// A value's position is the parameter id it goes to, and a short list leaves the later parameters
// alone. Tests pick presets by index, so the order matters. "Auto" asks for OUTPUT 5 with the lock
// on, a conflict the lock has to win.
inline std::vector<orv::PresetDef> testPresets() {
    return {
        {"Warm", {3, 0, 0, 0}},
        // One value per parameter and one more; the meter and TRIM values are ignored.
        {"Loud", {6, 2, 0, 3, 5, 1, 4, 99}},
        {"Auto", {-3, 0, 1, 5}},
        {"Short", {12}},
    };
}

// Records what the framework asked of it in fixed storage, so that rendering
// stays free of allocation.
class TestUnit : public orv::AudioUnitBase {
public:
    // Holds the buffer pointers and not the samples, so tests can check which memory the unit was
    // given. The samples may be gone once the render call has returned.
    struct ProcessCall {
        std::array<const float*, 8> in{};
        std::array<float*, 8> out{};
        unsigned channels = 0;
        unsigned frames = 0;
        unsigned mxcsr = 0;
        float denormalInput = -1.0f;   // in[0][0] * 1, read with the unit's mode
        float denormalProduct = -1.0f; // 1e-20 * 1e-20, a denormal result
    };

    // The defaulted arguments let derived units change presets or layouts alone. The lock pair is
    // OUTPUT and AUTO GAIN whatever params holds; setLockPair() can change it afterwards.
    TestUnit(AudioComponentInstance ci, const AudioComponentDescription& d,
             std::vector<orv::PresetDef> presets = testPresets(),
             std::vector<AUChannelInfo> layouts = {{1, 1}, {2, 2}},
             std::vector<orv::ParamDef> params = testParams())
        : AudioUnitBase(ci, d,
                        {.params = std::move(params),
                         .presets = std::move(presets),
                         .layouts = std::move(layouts),
                         .lock = {.locked = kOutput, .lock = kAutoGain}}) {}

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override {
        ++prepareCalls;
        preparedRate = sampleRate;
        preparedFrames = maxFrames;
        preparedChannels = channels;
    }
    void reset() override {
        ++resetCalls;
        // Returns the meter to its floor, so a reset is distinguishable from the -20 that
        // process() leaves.
        snapshot().setMeter(kLevel, -60.0f);
    }
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override {
        ProcessCall& c = last;
        // Reads eight entries whatever the channel count is, so both pointer arrays must have at
        // least eight. A null input array is recorded as null pointers.
        for (unsigned i = 0; i < 8; ++i) {
            c.in[i] = in ? in[i] : nullptr;
            c.out[i] = out[i];
        }
        c.channels = channels;
        c.frames = frames;
#if ORV_HAVE_MXCSR
        c.mxcsr = _mm_getcsr();
#endif
        // Volatile forces the multiplications to happen at run time. A product folded by the
        // compiler would not show the floating-point mode in force during the render.
        volatile float one = 1.0f, tiny = 1e-20f;
        c.denormalInput = (in && frames) ? in[0][0] * one : -1.0f;
        // The exact result, 1e-40, lies below the smallest normal float of about 1.18e-38. It
        // becomes 0 when denormals are flushed and stays a tiny nonzero number otherwise.
        c.denormalProduct = tiny * tiny;
        const orv::ParamSnapshot live = snapshot();
        // Decibels add, so both controls are summed before the conversion: GAIN 6 with OUTPUT -6
        // gives a factor of 1, and a sum of 20 gives 10. The factor is computed once and holds for
        // the whole block.
        const float gain = std::pow(10.0f, (live.value(kGain) + live.value(kOutput)) / 20.0f);
        for (unsigned ch = 0; ch < channels; ++ch)
            for (unsigned i = 0; i < frames; ++i)
                out[ch][i] = in[ch][i] * gain;
        snapshot().setMeter(kLevel, -20.0f);
        ++processCalls;
    }
    double tailTime() const override {
        return 1.5;
    }
    double latencySeconds() const override {
        return 0.25;
    }
    // The size must match the bytes customProperty() writes, one pointer. An id the unit does not
    // know reports 0.
    unsigned customPropertySize(unsigned id) const override {
        return id == kSelfProperty ? sizeof(TestUnit*) : 0;
    }
    bool customProperty(unsigned id, void* out) override {
        if (id != kSelfProperty) return false;
        // The address goes out as a TestUnit pointer, and Opened reads those bytes as a T pointer.
        // The two agree while a derived unit has TestUnit as its single, first base.
        TestUnit* self = this;
        std::memcpy(out, &self, sizeof self);
        return true;
    }
    void factoryPresetApplied(unsigned long index) override {
        // This log may allocate, unlike the fixed storage used for render calls, so it belongs to
        // preset changes and not to process().
        appliedPresets.push_back(index);
    }

    // Test access to the base's state.
    void setFormatsForTest(double inRate, UInt32 inChannels, double outRate, UInt32 outChannels) {
        Internals::setFormats(*this, inRate, inChannels, outRate, outChannels);
    }
    bool isInitializedForTest() const {
        return Internals::initialized(*this);
    }
    float value(unsigned id) const {
        return Internals::values(*this)[id].load();
    }
    void pokeValue(unsigned id, float v) {
        // Stores the value as given, outside the parameter call. Tests use this to create states
        // such as a moved meter or an OUTPUT that contradicts the lock.
        Internals::values(*this)[id].store(v);
    }
    std::uint32_t renders() const {
        return Internals::renders(*this);
    }
    const std::vector<float>& outputScratchBuffer() const {
        return Internals::outputScratch(*this);
    }
    const std::vector<float>& inputScratchBuffer() const {
        return Internals::inputScratch(*this);
    }
    void setLockPair(int locked, int lock) {
        Internals::setLockPair(*this, locked, lock);
    }
    void enableSidechain() {
        Internals::enableSidechain(*this);
    }
    unsigned sidechainChannels() const {
        return Internals::sidechainChannels(*this);
    }
    const float* sidechainChannel(unsigned i) const {
        return Internals::sidechainChannel(*this, i);
    }
    const HostCallbackInfo& hostCallbackInfo() const {
        return Internals::hostCallbacks(*this);
    }

    // The counters are plain integers, so a test that renders on another thread must wait for that
    // thread before reading them.
    int prepareCalls = 0;
    int resetCalls = 0;
    double preparedRate = 0;
    unsigned preparedFrames = 0;
    unsigned preparedChannels = 0;
    int processCalls = 0;
    ProcessCall last;
    std::vector<unsigned long> appliedPresets;
};

// A unit without factory presets.
class PresetlessUnit : public TestUnit {
public:
    PresetlessUnit(AudioComponentInstance ci, const AudioComponentDescription& d)
        : TestUnit(ci, d, {}) {}
};

// A unit whose constructor throws.
class ThrowingUnit : public TestUnit {
public:
    ThrowingUnit(AudioComponentInstance ci, const AudioComponentDescription& d) : TestUnit(ci, d) {
        // By now the TestUnit part is complete, so its destructor runs before the exception
        // reaches whoever is creating the unit.
        throw std::runtime_error("no");
    }
};

// An instrument: logs MIDI events and process segments in order.
class TestInstrument : public TestUnit {
public:
    struct Step {
        char kind;      // 'M' for a MIDI event, 'P' for a process call
        unsigned value; // the event's data1, or the segment length
    };
    TestInstrument(AudioComponentInstance ci, const AudioComponentDescription& d)
        : TestUnit(ci, d, testPresets(), {{0, 1}, {0, 2}}) {}
    void handleMIDI(const orv::MIDIEvent& e) override {
        // A full log drops further steps and does not overwrite old ones; lastEvent is still
        // updated.
        if (stepCount < steps.size()) steps[stepCount++] = {'M', e.data1};
        lastEvent = e;
    }
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override {
        // Sharing one log with the MIDI events shows where a block was split: P 100, M 60, P 412
        // means an event with data1 60 between segments of 100 and 412 frames.
        if (stepCount < steps.size()) steps[stepCount++] = {'P', frames};
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < frames; ++i)
                out[c][i] = 0.5f;
        // An instrument may be called with a null input array. Just this field of last is updated
        // here, and processCalls does not count these calls.
        last.in[0] = in ? in[0] : nullptr;
    }
    std::array<Step, 2048> steps{};
    std::size_t stepCount = 0;
    orv::MIDIEvent lastEvent;
};

// Registers T once per process under its own subtype, through the platform's
// in-process registration.
template <typename T> AudioComponent registerUnit(OSType type, OSType subtype) {
    // There is one static per T, so the first call fixes the type and subtype. A later call for
    // the same T with other codes gets the component registered first.
    static AudioComponent component = [&] {
        AudioComponentDescription d{type, subtype, kManufacturer, 0, 0};
        return AudioComponentRegister(&d, CFSTR("QUORVEL TEST"), 0x10000,
                                      &orv::Dispatch<T>::factory);
    }();
    return component;
}

// One unit opened through the registry; disposed with the fixture.
template <typename T> struct Opened {
    AudioUnit au = nullptr;
    T* unit = nullptr;

    Opened(OSType type, OSType subtype) {
        AudioComponent c = registerUnit<T>(type, subtype);
        // When opening fails, unit stays null.
        if (AudioComponentInstanceNew(c, &au) != noErr) return;
        UInt32 size = sizeof unit;
        // Asks for the object's address through the property API, so tests can inspect the unit
        // that the host calls drive. The pointer is valid until the instance is disposed.
        AudioUnitGetProperty(au, kSelfProperty, kAudioUnitScope_Global, 0, &unit, &size);
    }
    ~Opened() {
        if (au) AudioComponentInstanceDispose(au);
    }
    // A copy would dispose the same instance a second time.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

inline constexpr OSType kEffect = kAudioUnitType_Effect;
inline constexpr OSType kInstrument = kAudioUnitType_MusicDevice;

struct EffectUnit : Opened<TestUnit> {
    // Each fixture has a subtype of its own, so the registered components stay distinct. The
    // saved-state test expects this very code in the dictionary.
    EffectUnit() : Opened(kEffect, fourCC("Tst1")) {}
};
struct PresetlessEffect : Opened<PresetlessUnit> {
    PresetlessEffect() : Opened(kEffect, fourCC("Tst2")) {}
};
struct InstrumentUnit : Opened<TestInstrument> {
    InstrumentUnit() : Opened(kInstrument, fourCC("Tsti")) {}
};

// Upstream audio for render tests: sample i of channel c is c * 1000 + i + offset,
// or a fixed value when `constant` is set. `result` is what the pull returns.
struct Source {
    // An offset of 1 keeps the ramp from starting at zero, which could be mistaken for silence:
    // sample 5 of channel 1 is 1006. Channels overlap from 1000 frames on, where sample 1000 of
    // channel 0 equals sample 0 of channel 1.
    float offset = 1.0f;
    bool useConstant = false;
    float constant = 0.0f;
    OSStatus result = noErr;
    int pulls = 0;
    // The value 99 means that no pull has happened yet; lastFlags also takes it when the caller
    // passes no flags.
    UInt32 lastBus = 99;
    UInt32 lastFlags = 99;

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                             UInt32 bus, UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<Source*>(refCon);
        ++self->pulls;
        self->lastBus = bus;
        self->lastFlags = flags ? *flags : 99;
        // A failing pull is counted and its bus and flags are recorded, but the buffers are left
        // untouched.
        if (self->result != noErr) return self->result;
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
            // Expects one channel per buffer, with non-null memory for at least the requested
            // number of floats.
            auto* d = static_cast<float*>(io->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
                d[i] = self->useConstant ? self->constant : float(c * 1000 + i) + self->offset;
        }
        return noErr;
    }
    // The callback carries this object's address, so the Source must stay in place and outlive its
    // use by the unit.
    AURenderCallbackStruct asCallback() { return {&Source::callback, this}; }
};

inline OSStatus connectSource(AudioUnit au, Source& s, AudioUnitElement el = 0) {
    AURenderCallbackStruct cb = s.asCallback();
    return AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, el,
                                &cb, sizeof cb);
}

// A host-side output buffer list of up to 8 channels.
struct Buffers {
    static constexpr UInt32 kMax = 8;
    // Filled with -7 at construction, so samples that a render did not write stand out.
    std::vector<std::vector<float>> data;
    // AudioBufferList ends in an array declared with one element, so the list is laid over raw
    // bytes sized for the real channel count. Zero channels still get room for one buffer.
    std::vector<std::uint8_t> storage;
    AudioBufferList* list;

    // With `hostMemory` false the buffer pointers are null (the unit provides them).
    Buffers(UInt32 channels, UInt32 frames, bool hostMemory = true)
        : data(channels, std::vector<float>(frames, -7.0f)),
          storage(offsetof(AudioBufferList, mBuffers) +
                  std::max<UInt32>(channels, 1) * sizeof(AudioBuffer)),
          list(reinterpret_cast<AudioBufferList*>(storage.data())) {
        list->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c) {
            list->mBuffers[c].mNumberChannels = 1;
            list->mBuffers[c].mDataByteSize = frames * sizeof(float);
            list->mBuffers[c].mData = hostMemory ? data[c].data() : nullptr;
        }
    }
    // Reads through the list and not from data, so it also finds the output when the unit supplied
    // the memory itself.
    const float* channel(UInt32 c) const {
        return static_cast<const float*>(list->mBuffers[c].mData);
    }
};

inline OSStatus renderOnce(AudioUnit au, AudioBufferList* io, UInt32 frames,
                           AudioUnitRenderActionFlags* flags = nullptr, UInt32 bus = 0) {
    // Each call presents sample time 0 as valid, so repeated calls do not advance the time line.
    AudioTimeStamp ts{};
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    // Stands in when the caller passes no flags; whatever the render sets in it is discarded.
    AudioUnitRenderActionFlags local = 0;
    return AudioUnitRender(au, flags ? flags : &local, &ts, bus, frames, io);
}

} // namespace orvtest
