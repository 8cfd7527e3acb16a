// The base class of every unit: parameters with their lock rule, properties and
// stream formats, saved state and factory presets, and the real-time render call.
// A unit class hands the constructor one UnitDescription (parameter table, factory
// presets, channel layouts, lock pair) and implements prepare(), reset() and process();
// inside those it reads and writes its parameters through snapshot().
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

class AudioUnitBase {
public:
    struct Listener {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };

    // One render-notification slot; a slot with a null proc is free. The refCon is
    // written before the proc when a slot is filled, and the proc is cleared
    // before the refCon when it is emptied.
    struct RenderNotifySlot {
        std::atomic<AURenderCallback> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
    };

    static constexpr unsigned kRenderNotifySlots = 16;
    static constexpr unsigned kMaxMIDIEvents = 512;
    static constexpr unsigned kMaxChannels = 8;
    static constexpr unsigned kBufferListCapacity = 9;
    static constexpr UInt32 kMinFramesPerSlice = 1;
    static constexpr UInt32 kMaxFramesPerSliceLimit = 65536;

    // A zeroed buffer list with room for kBufferListCapacity buffers, released with std::free.
    static AudioBufferList* allocateBufferList();

    AudioUnitBase(AudioComponentInstance ci, const AudioComponentDescription& desc,
                  UnitDescription description);
    virtual ~AudioUnitBase();

    AudioUnitBase(const AudioUnitBase&) = delete;
    AudioUnitBase& operator=(const AudioUnitBase&) = delete;

    // --- Operations a unit class implements -------------------------------------------------
    virtual void prepare(double sampleRate, unsigned maxFrames, unsigned channels) = 0;
    virtual void reset() = 0;
    virtual void process(const float* const* in, float* const* out, unsigned channels,
                         unsigned frames) = 0;
    virtual void handleMIDI(const MIDIEvent&) {}
    virtual double tailTime() const { return 0.0; }
    virtual double latencySeconds() const { return 0.0; }
    virtual unsigned customPropertySize(unsigned /*id*/) const { return 0; }
    virtual bool customProperty(unsigned /*id*/, void* /*out*/) { return false; }
    virtual void saveExtraState(CFMutableDictionaryRef) {}
    virtual void restoreExtraState(CFDictionaryRef) {}
    virtual void factoryPresetApplied(unsigned long /*index*/) {}

    // --- Selector handlers (called through orv::Dispatch) ------------------------------------
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus resetSelector();
    OSStatus getParameter(UInt32 id, UInt32 scope, UInt32 element, Float32* outValue) const;
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
    OSStatus addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                 void* userData);
    OSStatus removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    OSStatus removePropertyListenerWithUserData(AudioUnitPropertyID id,
                                                AudioUnitPropertyListenerProc proc, void* userData);
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus removeRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame);

    // --- Parameters ---------------------------------------------------------------------------
    OSStatus setParameter(unsigned id, unsigned scope, unsigned element, float value,
                          unsigned bufferOffset = 0);
    // Applies the lock rule once; true when it changed the locked parameter.
    bool enforceLock();
    // Posts one parameter notification for `id` to the main queue. It is dropped
    // when the unit is gone by the time the queue runs it.
    void notifyParameterAsync(unsigned id);
    // Sizes the scratch buffers and runs prepare() and reset(). Never on the render thread.
    void allocateAndPrepare();
    // A new URL of the bundle directory holding this code, or null.
    static CFURLRef copyBundleURL();
    // An empty function of the bundle's own code; its address locates the bundle.
    static void bundleAnchor();

    // --- Properties ---------------------------------------------------------------------------
    OSStatus propertyInfo(UInt32 id, UInt32 scope, UInt32 element, UInt32& size, Boolean& writable);
    OSStatus getProperty(UInt32 id, UInt32 scope, UInt32 element, void* outData, UInt32* ioSize);
    OSStatus setProperty(UInt32 id, UInt32 scope, UInt32 element, const void* data, UInt32 size);
    OSStatus setFormat(UInt32 scope, const AudioStreamBasicDescription& format, UInt32 element);
    void fillParamInfo(UInt32 id, AudioUnitParameterInfo& info) const;
    void notify(UInt32 id, UInt32 scope, UInt32 element);

    // --- Saved state and presets ------------------------------------------------------------
    CFMutableDictionaryRef copyClassInfo();
    OSStatus restoreClassInfo(CFPropertyListRef plist);
    void applyPreset(unsigned long index);
    void setPresentPreset(const AUPreset& preset);
    // The present preset with its name retained for the caller.
    AUPreset copyPresentPreset() const;

    // --- Render -------------------------------------------------------------------------------
    OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                    UInt32 bus, UInt32 frames, AudioBufferList* ioData);
    void callNotify(UInt32 flags, const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                    AudioBufferList* ioData);
    void pullSidechain(const AudioTimeStamp* timeStamp, UInt32 frames);
    void renderInstrument(float* const* outs, UInt32 channels, UInt32 frames);

protected:
    // The live parameter values and the table behind them, for filling the unit's parameter
    // record and storing its meters. Render-thread safe.
    ParamSnapshot snapshot() { return ParamSnapshot(paramDefs, values); }
    // Read-only: the meters cannot be written through it.
    const ParamSnapshot snapshot() const {
        return ParamSnapshot(paramDefs, const_cast<std::vector<std::atomic<float>>&>(values));
    }
    // Puts every meter parameter at its rest value, the table's default. For the units whose
    // meters rest on reset; the base never calls it by itself.
    void restMeters();
    // The instance the unit was opened as, for announcing its own parameters and properties.
    AudioComponentInstance componentInstance() const { return instance; }
    // The host's callbacks as last set through kAudioUnitProperty_HostCallbacks (all zero until
    // then), for a unit that hands them on to units it hosts.
    const HostCallbackInfo& hostCallbackInfo() const { return hostCallbacks; }

private:
    // Framework tests reach the internals through this.
    friend struct AudioUnitBaseTestAccess;

    AudioComponentInstance instance;
    AudioComponentDescription desc;
    std::vector<ParamDef> paramDefs;
    std::vector<PresetDef> presetDefs;
    std::vector<AUChannelInfo> channelInfos;
    std::vector<std::atomic<float>> values;
    std::vector<CFStringRef> paramNames;
    std::vector<CFStringRef> unitNames;
    std::vector<AUPreset> factoryPresets;
    // The present preset is set by the host's threads and read by the panel's: presetMutex
    // guards it (never taken on the render thread).
    AUPreset presentPreset{};
    mutable std::mutex presetMutex;
    AudioStreamBasicDescription inputFormat{};
    AudioStreamBasicDescription outputFormat{};
    UInt32 maxFramesPerSlice = 4096;
    bool isInstrument = false;
    bool initialized = false;
    std::atomic<bool> bypass{false};
    // Set when bypass turns off; the render thread resets the unit before it processes again.
    std::atomic<bool> resetPending{false};
    std::atomic<std::uint32_t> renderCount{0};
    UInt32 inPlace = 1;
    UInt32 offlineRender = 0;
    double presentationLatency = 0.0;
    HostCallbackInfo hostCallbacks{};
    AudioUnitConnection inputConnection{};
    AURenderCallbackStruct inputCallback{};
    AudioBufferList* inputList = nullptr;
    std::vector<float> inputScratch;
    std::vector<float> outputScratch;
    bool sidechainEnabled = false;
    AudioStreamBasicDescription sidechainFormat{};
    AudioUnitConnection sidechainConnection{};
    AURenderCallbackStruct sidechainCallback{};
    AudioBufferList* sidechainList = nullptr;
    std::vector<float> sidechainScratch;
    std::array<const float*, kMaxChannels> sidechain{};
    UInt32 sidechainCount = 0;
    std::vector<Listener> listeners;
    std::array<RenderNotifySlot, kRenderNotifySlots> renderNotify;
    std::int32_t lockedParam = -1;
    std::int32_t lockParam = -1;
    std::array<MIDIEvent, kMaxMIDIEvents> midiQueue{};
    UInt32 midiCount = 0;

    bool validParam(std::int32_t id) const {
        return id >= 0 && static_cast<std::size_t>(id) < paramDefs.size();
    }
    float clampToRange(unsigned id, float value) const;
    // setParameter's rules; on the render thread a lock notification is left pending.
    OSStatus storeParameter(unsigned id, unsigned scope, float value, bool renderThread);
    void releaseOwned();
    void notifyAllParameters();
    // Alive while the unit is; queued main-queue work holds it weakly.
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);
    // With a lock pair: announces the locked parameter from the main queue when a parameter
    // event on the render thread zeroed it. The render thread only merges data into it, which
    // neither locks nor allocates (posting a notification there would do both).
    dispatch_source_t lockNotice = nullptr;
};

} // namespace orv
