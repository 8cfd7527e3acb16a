/*
 * Implements an Audio Unit as a table of C functions over one heap object per unit. The factory
 * allocates a FakeUnit and returns its plugin block; the host calls Open and Close from that block
 * directly and gets the other methods by selector through Lookup. Those methods record their
 * selector in lastSelector, which a test reads back through a probe property, with exceptions made
 * in GetProperty. Audio flows through Render, which pulls from the input callback, scales by
 * parameter 0 and brackets the work with the render notification. Rendering needs an input
 * callback and Initialize first, and Close ends the object's life.
 */
#include "platform/AudioToolbox/FakeUnit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AudioToolbox/SharedCounter.h"

namespace {

// Lives outside FakeUnit because Close deletes the unit, and the tally has to survive it.
int closeCount = 0;

// One registration. All three fields together identify it on removal, so the same proc may be
// registered again with other user data.
struct Listener {
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* userData;
};

struct FakeUnit {
    AudioComponentPlugInInterface plugin; // first: the block the host sees
    AudioComponentDescription desc{};
    // Set by Open and handed to property listeners as the unit that changed.
    AudioComponentInstance instance = nullptr;
    bool open = false;
    bool initialized = false;
    // Stays 0 until a recording method runs; Open and Close leave it alone.
    SInt16 lastSelector = 0;
    // Parameter 0 starts at 1, so a new unit passes its input through unscaled.
    float params[kFakeParameterCount] = {1, 0, 0, 0};
    AudioStreamBasicDescription format{};
    // A null inputProc means no source is connected, and Render then refuses to run.
    AURenderCallbackStruct input{};
    // A null inputProc marks the single notification slot as free.
    AURenderCallbackStruct notify{};
    std::vector<Listener> listeners;
};

// The host passes back the address of plugin, which equals the address of the FakeUnit only while
// plugin is its first member. Putting a field before it, or adding a virtual function, would break
// this cast in every method.
FakeUnit* unit(void* self) {
    auto* u = static_cast<FakeUnit*>(self);
    return u;
}

OSStatus Open(void* self, AudioComponentInstance instance) {
    FakeUnit* u = unit(self);
    // Fails before the unit changes. The object stays allocated, since only Close deletes it.
    if (u->desc.componentSubType == kFakeOpenFailsSubtype) return memFullErr;
    u->instance = instance;
    u->open = true;
    return noErr;
}

OSStatus Close(void* self) {
    ++closeCount;
    // The block the host holds is part of this object, so its pointer is dead after this call.
    delete unit(self);
    return noErr;
}

OSStatus Initialize(void* self) {
    unit(self)->lastSelector = kAudioUnitInitializeSelect;
    // While this is set, Render is allowed and the stream format is frozen.
    unit(self)->initialized = true;
    return noErr;
}

OSStatus Uninitialize(void* self) {
    unit(self)->lastSelector = kAudioUnitUninitializeSelect;
    unit(self)->initialized = false;
    return noErr;
}

// Single source of size and writability for the three property methods, so they can't disagree
// about a property. An unknown id leaves both outputs untouched.
OSStatus propertyInfo(AudioUnitPropertyID id, UInt32& size, Boolean& writable) {
    switch (id) {
    case kAudioUnitProperty_StreamFormat:
        size = sizeof(AudioStreamBasicDescription);
        writable = true;
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        size = sizeof(AURenderCallbackStruct);
        writable = true;
        return noErr;
    case kFakeLastSelectorProperty:
        size = sizeof(SInt32);
        writable = false;
        return noErr;
    case kFakeStaticProbeProperty:
        size = sizeof(FakeStaticProbe);
        writable = false;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                         UInt32* outSize, Boolean* outWritable) {
    // Recorded before the lookup, so a query for an unknown property counts too, unlike a failed
    // GetProperty.
    unit(self)->lastSelector = kAudioUnitGetPropertyInfoSelect;
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus status = propertyInfo(id, size, writable);
    if (status != noErr) return status;
    // Either output may be null, which lets a caller ask for the size alone.
    if (outSize) *outSize = size;
    if (outWritable) *outWritable = writable;
    return noErr;
}

OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                     void* outData, UInt32* ioSize) {
    FakeUnit* u = unit(self);
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus status = propertyInfo(id, size, writable);
    if (status != noErr) return status;
    if (!outData || !ioSize) return paramErr;
    // A larger buffer is accepted and its size reported back as the real one; a smaller one is
    // refused with nothing written.
    if (*ioSize < size) return kAudioUnitErr_InvalidPropertyValue;
    *ioSize = size;
    switch (id) {
    case kAudioUnitProperty_StreamFormat:
        std::memcpy(outData, &u->format, size);
        break;
    case kAudioUnitProperty_SetRenderCallback:
        // The callback can be set but not read back. propertyInfo knows the id, so the refusal has
        // to happen here.
        return kAudioUnitErr_InvalidProperty;
    case kFakeLastSelectorProperty: {
        // Widened from 16 bits first: size is that of an SInt32, and copying that many bytes
        // straight from lastSelector would read past the field.
        SInt32 last = u->lastSelector;
        std::memcpy(outData, &last, size);
        return noErr; // reading the probe does not count as a call
    }
    case kFakeStaticProbeProperty: {
        // Reading has a side effect, so the bump waits until the size and pointers have been
        // checked. Braced initializers run left to right, so the count is taken before the
        // address.
        FakeStaticProbe probe{bumpSharedCounter(), sharedCounterAddress()};
        std::memcpy(outData, &probe, size);
        break;
    }
    }
    // Reached only after a successful read; a failed one keeps the previous selector visible to
    // the probe.
    u->lastSelector = kAudioUnitGetPropertySelect;
    return noErr;
}

void notify(FakeUnit* u, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // Iterating over a copy lets a listener add or remove registrations from inside its callback
    // without invalidating the loop. One removed that way is still called in the current round.
    std::vector<Listener> copy = u->listeners;
    for (const auto& l : copy) {
        if (l.id == id) l.proc(l.userData, u->instance, id, scope, element);
    }
}

OSStatus SetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element, const void* data, UInt32 size) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitSetPropertySelect;
    UInt32 expected = 0;
    Boolean writable = false;
    OSStatus status = propertyInfo(id, expected, writable);
    if (status != noErr) return status;
    if (!writable) return kAudioUnitErr_PropertyNotWritable;
    if (!data) return paramErr;
    // Extra bytes are tolerated, but only the expected number is copied.
    if (size < expected) return kAudioUnitErr_InvalidPropertyValue;
    if (id == kAudioUnitProperty_StreamFormat) {
        // Checked before the copy, so a refused change leaves the old format intact. Uninitialize
        // makes it settable again.
        if (u->initialized) return kAudioUnitErr_Initialized;
        std::memcpy(&u->format, data, expected);
        // Comes after the copy so that a listener reading the format back sees the new one.
        notify(u, id, scope, element);
    } else {
        // The render callback is the only other writable property, hence no check of the id.
        // Another writable entry in propertyInfo would land here and overwrite input. Listeners
        // are not told of this change.
        std::memcpy(&u->input, data, expected);
    }
    return noErr;
}

OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue* out) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitGetParameterSelect;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    // The id is unsigned, so this one comparison covers the whole range: 3 passes, 4 is refused.
    if (id >= kFakeParameterCount) return kAudioUnitErr_InvalidParameter;
    if (!out) return paramErr;
    *out = u->params[id];
    return noErr;
}

// Shared by SetParameter and ScheduleParameters, which record their own selectors before calling
// it.
OSStatus setParameter(FakeUnit* u, AudioUnitParameterID id, AudioUnitScope scope, float value) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= kFakeParameterCount) return kAudioUnitErr_InvalidParameter;
    // Out-of-range values are stored clamped, not rejected: 7 becomes 1 and -0.5 becomes 0.
    u->params[id] = std::clamp(value, 0.0f, 1.0f);
    return noErr;
}

OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                      AudioUnitParameterValue value, UInt32) {
    unit(self)->lastSelector = kAudioUnitSetParameterSelect;
    return setParameter(unit(self), id, scope, value);
}

OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitScheduleParametersSelect;
    for (UInt32 i = 0; i < count; ++i) {
        const auto& e = events[i];
        // Timing is ignored: a ramp jumps straight to its end value, and buffer offsets play no
        // part.
        float value = e.eventType == kParameterEvent_Immediate ? e.eventValues.immediate.value
                                                               : e.eventValues.ramp.endValue;
        // Stops at the first failure without undoing earlier events. For parameters 0, 9, 1 the
        // first is set, 9 fails and 1 is never reached.
        if (OSStatus status = setParameter(u, e.parameter, e.scope, value)) return status;
    }
    return noErr;
}

OSStatus Reset(void* self, AudioUnitScope, AudioUnitElement) {
    unit(self)->lastSelector = kAudioUnitResetSelect;
    return noErr;
}

OSStatus AddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                             void* userData) {
    unit(self)->lastSelector = kAudioUnitAddPropertyListenerSelect;
    unit(self)->listeners.push_back({id, proc, userData});
    return noErr;
}

OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                            AudioUnitPropertyListenerProc proc, void* userData) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitRemovePropertyListenerWithUserDataSelect;
    // Erases every match, so one call undoes a registration made twice. Finding no match still
    // succeeds.
    std::erase_if(u->listeners, [&](const Listener& l) {
        return l.id == id && l.proc == proc && l.userData == userData;
    });
    return noErr;
}

OSStatus Render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                UInt32 bus, UInt32 frames, AudioBufferList* io) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitRenderSelect;
    if (!u->initialized) return kAudioUnitErr_Uninitialized;
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    if (!io || !timeStamp) return paramErr;
    if (!u->input.inputProc) return kAudioUnitErr_NoConnection;
    AudioUnitRenderActionFlags hostFlags = flags ? *flags : 0;
    if (u->notify.inputProc) {
        // The callback gets its own copy of the flags, so whatever it writes reaches neither the
        // host nor the post-render call.
        AudioUnitRenderActionFlags pre = hostFlags | kAudioUnitRenderAction_PreRender;
        u->notify.inputProc(u->notify.inputProcRefCon, &pre, timeStamp, bus, frames, io);
    }
    AudioUnitRenderActionFlags pullFlags = 0;
    OSStatus status =
        u->input.inputProc(u->input.inputProcRefCon, &pullFlags, timeStamp, 0, frames, io);
    // A failed pull is passed on as is, with no gain applied and no post-render notification.
    if (status != noErr) return status;
    // Scales in place, taking each buffer as one channel of frames floats, which fits the format
    // set by the factory. With parameter 0 at 0.5, a sample of 0.8 becomes 0.4.
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
        auto* samples = static_cast<float*>(io->mBuffers[b].mData);
        for (UInt32 i = 0; i < frames; ++i)
            samples[i] *= u->params[0];
    }
    // The slot is read again, so a callback that removed itself during the pre-render call or the
    // pull is not called here.
    if (u->notify.inputProc) {
        AudioUnitRenderActionFlags post = hostFlags | kAudioUnitRenderAction_PostRender;
        u->notify.inputProc(u->notify.inputProcRefCon, &post, timeStamp, bus, frames, io);
    }
    return noErr;
}

OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* refCon) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitAddRenderNotifySelect;
    // An occupied slot is never replaced, even by the same callback; RemoveRenderNotify must free
    // it first.
    if (u->notify.inputProc) return memFullErr;
    u->notify = {proc, refCon};
    return noErr;
}

OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* refCon) {
    FakeUnit* u = unit(self);
    u->lastSelector = kAudioUnitRemoveRenderNotifySelect;
    // Both proc and refCon must match. Otherwise the slot is kept, yet the call succeeds.
    if (u->notify.inputProc == proc && u->notify.inputProcRefCon == refCon) u->notify = {};
    return noErr;
}

// The casts erase each signature, so a caller must cast the result back to the one belonging to
// the selector. Null means the selector is unsupported.
AudioComponentMethod Lookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
        return (AudioComponentMethod)Initialize;
    case kAudioUnitUninitializeSelect:
        return (AudioComponentMethod)Uninitialize;
    case kAudioUnitGetPropertyInfoSelect:
        return (AudioComponentMethod)GetPropertyInfo;
    case kAudioUnitGetPropertySelect:
        return (AudioComponentMethod)GetProperty;
    case kAudioUnitSetPropertySelect:
        return (AudioComponentMethod)SetProperty;
    case kAudioUnitGetParameterSelect:
        return (AudioComponentMethod)GetParameter;
    case kAudioUnitSetParameterSelect:
        return (AudioComponentMethod)SetParameter;
    case kAudioUnitResetSelect:
        return (AudioComponentMethod)Reset;
    case kAudioUnitAddPropertyListenerSelect:
        return (AudioComponentMethod)AddPropertyListener;
    case kAudioUnitRenderSelect:
        return (AudioComponentMethod)Render;
    case kAudioUnitAddRenderNotifySelect:
        return (AudioComponentMethod)AddRenderNotify;
    case kAudioUnitRemoveRenderNotifySelect:
        return (AudioComponentMethod)RemoveRenderNotify;
    case kAudioUnitScheduleParametersSelect:
        return (AudioComponentMethod)ScheduleParameters;
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return (AudioComponentMethod)RemovePropertyListenerWithUserData;
    default:
        return nullptr;
    }
}

// Such a unit can still be opened and closed, because those two functions sit in the block itself.
AudioComponentMethod LookupNothing(SInt16) {
    return nullptr;
}

} // namespace

AudioComponentPlugInInterface* fakeUnitFactory(const AudioComponentDescription* desc) {
    if (desc->componentSubType == kFakeNoFactorySubtype) return nullptr;
    auto* u = new FakeUnit();
    u->plugin = {Open, Close,
                 desc->componentSubType == kFakeNoLookupSubtype ? LookupNothing : Lookup, nullptr};
    u->desc = *desc;
    // Mono 32-bit float at 44100 Hz: 1 channel of 32 bits makes 4 bytes per frame, and with 1
    // frame per packet the packet is 4 bytes too.
    u->format = {44100, kAudioFormatLinearPCM, kAudioFormatFlagsAudioUnitCanonical, 4, 1, 4, 2, 32,
                 0};
    // The caller now owns the unit and gives it up through Close.
    return &u->plugin;
}

// Never reset, so a test should compare values taken before and after.
int fakeUnitCloseCount() {
    return closeCount;
}
