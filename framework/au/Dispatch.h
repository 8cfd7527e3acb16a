// The Audio Unit plug-in interface for a unit class T: the factory's block, Open,
// Close and Lookup with one thin handler per selector. Handlers check what belongs
// to the call itself and forward the rest to the unit. Only Open catches exceptions.
#pragma once

#include "framework/au/AudioUnitBase.h"

#include <AudioToolbox/AudioToolbox.h>

#include <new>
#include <type_traits>

namespace orv {

// Turns the platform's C-style plug-in calls into method calls on a unit of class T. factory()
// makes a block, Open builds the unit inside it, Lookup hands out one static handler per selector,
// and Close deletes both. The host passes the block back with each handler call, and block() and
// unit() find the object from it. The handlers need a successful Open first, because unit()
// dereferences the instance without a check.
template <typename T> class Dispatch {
    static_assert(std::is_base_of_v<AudioUnitBase, T>, "T must derive from orv::AudioUnitBase");

public:
    // The block the factory hands out; the first four fields are the platform's
    // plug-in interface, and the host passes the block back as `self`.
    struct Block {
        // Has to stay the first member: the host holds a pointer to this field, and block() casts
        // that same address back to the whole Block.
        AudioComponentPlugInInterface iface;
        T* instance;
        AudioComponentDescription desc;
    };
    // Standard layout is what guarantees that the address of iface is also the address of the
    // Block.
    static_assert(std::is_standard_layout_v<Block>);

    // The block belongs to the host until Close frees it. When memory runs out the result is null,
    // since no exception may cross into the host's C interface.
    static AudioComponentPlugInInterface* factory(const AudioComponentDescription* desc) {
        auto* block = new (std::nothrow) Block{};
        if (!block) return nullptr;
        block->iface.Open = &Open;
        block->iface.Close = &Close;
        block->iface.Lookup = &Lookup;
        block->iface.reserved = nullptr;
        block->instance = nullptr;
        // Copied, so the block does not depend on the caller's memory later. With a null desc it
        // stays zeroed, and the unit is then not treated as an instrument.
        if (desc) block->desc = *desc;
        return &block->iface;
    }

    // Any exception from T's constructor becomes memFullErr, whatever its cause. The block
    // survives a failed Open and still needs Close to free it.
    static OSStatus Open(void* self, AudioComponentInstance ci) {
        Block* b = block(self);
        try {
            b->instance = new T(ci, b->desc);
        } catch (...) {
            b->instance = nullptr;
            return memFullErr;
        }
        return noErr;
    }

    static OSStatus Close(void* self) {
        Block* b = block(self);
        // Deletes through the base, whose destructor is virtual, so T's destructor runs too. After
        // a failed Open the pointer is null and the delete does nothing. The unit goes before the
        // block that points to it.
        delete static_cast<AudioUnitBase*>(b->instance);
        delete b;
        return noErr;
    }

    // Needs no instance, so the answers are the same for every unit type. The music device
    // selectors are therefore offered for effects as well, where midiEvent() returns an error.
    static AudioComponentMethod Lookup(SInt16 selector) {
        switch (selector) {
        case kAudioUnitInitializeSelect:
            return method(&Initialize);
        case kAudioUnitUninitializeSelect:
            return method(&Uninitialize);
        case kAudioUnitGetPropertyInfoSelect:
            return method(&GetPropertyInfo);
        case kAudioUnitGetPropertySelect:
            return method(&GetProperty);
        case kAudioUnitSetPropertySelect:
            return method(&SetProperty);
        case kAudioUnitGetParameterSelect:
            return method(&GetParameter);
        case kAudioUnitSetParameterSelect:
            return method(&SetParameter);
        case kAudioUnitResetSelect:
            return method(&Reset);
        case kAudioUnitAddPropertyListenerSelect:
            return method(&AddPropertyListener);
        case kAudioUnitRemovePropertyListenerSelect:
            return method(&RemovePropertyListener);
        case kAudioUnitRenderSelect:
            return method(&Render);
        case kAudioUnitAddRenderNotifySelect:
            return method(&AddRenderNotify);
        case kAudioUnitRemoveRenderNotifySelect:
            return method(&RemoveRenderNotify);
        case kAudioUnitScheduleParametersSelect:
            return method(&ScheduleParameters);
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return method(&RemovePropertyListenerWithUserData);
        case kMusicDeviceMIDIEventSelect:
            return method(&MIDIEvent);
        case kMusicDeviceSysExSelect:
            return method(&SysEx);
        // Null tells the host that the selector is not implemented.
        default:
            return nullptr;
        }
    }

private:
    static Block* block(void* self) { return static_cast<Block*>(self); }
    static AudioUnitBase& unit(void* self) { return *block(self)->instance; }

    // The cast erases the signature, and the host calls through the one belonging to the selector.
    // The compiler cannot check this, so each handler's parameters must match the platform's
    // prototype exactly, including those it ignores.
    template <typename F> static AudioComponentMethod method(F f) {
        return reinterpret_cast<AudioComponentMethod>(f);
    }

    static OSStatus Initialize(void* self) { return unit(self).initialize(); }
    static OSStatus Uninitialize(void* self) { return unit(self).uninitialize(); }

    static OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, UInt32* outSize,
                                    Boolean* outWritable) {
        // propertyInfo() fills locals because the host may pass null for either result. On an
        // error neither of the host's variables is touched.
        UInt32 size = 0;
        Boolean writable = false;
        if (OSStatus err = unit(self).propertyInfo(id, scope, element, size, writable)) return err;
        if (outSize) *outSize = size;
        if (outWritable) *outWritable = writable;
        return noErr;
    }

    static OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, void* outData, UInt32* ioSize) {
        return unit(self).getProperty(id, scope, element, outData, ioSize);
    }

    static OSStatus SetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, const void* data, UInt32 size) {
        return unit(self).setProperty(id, scope, element, data, size);
    }

    static OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue* outValue) {
        return unit(self).getParameter(id, scope, element, outValue);
    }

    // Ends in storeParameter() with the render-thread flag off, while ScheduleParameters below
    // goes there with it on. The two differ in how a lock change is announced.
    static OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value,
                                 UInt32 bufferOffset) {
        return unit(self).setParameter(id, scope, element, value, bufferOffset);
    }

    // Scope and element are ignored: the unit is reset as a whole.
    static OSStatus Reset(void* self, AudioUnitScope, AudioUnitElement) {
        return unit(self).resetSelector();
    }

    static OSStatus AddPropertyListener(void* self, AudioUnitPropertyID id,
                                        AudioUnitPropertyListenerProc proc, void* userData) {
        return unit(self).addPropertyListener(id, proc, userData);
    }

    static OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID id,
                                           AudioUnitPropertyListenerProc proc) {
        return unit(self).removePropertyListener(id, proc);
    }

    static OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) {
        return unit(self).removePropertyListenerWithUserData(id, proc, userData);
    }

    // The real-time path. It adds no work of its own, and anything put here would run on the
    // render thread for each block of audio.
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                           AudioBufferList* ioData) {
        return unit(self).render(ioActionFlags, timeStamp, bus, frames, ioData);
    }

    static OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* refCon) {
        return unit(self).addRenderNotify(proc, refCon);
    }

    static OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* refCon) {
        return unit(self).removeRenderNotify(proc, refCon);
    }

    static OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events,
                                       UInt32 count) {
        return unit(self).scheduleParameters(events, count);
    }

    // The event is queued with its frame offset rather than played at once, and a full queue still
    // reports success.
    static OSStatus MIDIEvent(void* self, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame) {
        return unit(self).midiEvent(status, data1, data2, offsetSampleFrame);
    }

    // System exclusive data is accepted and discarded, so a host that sends it sees no error.
    static OSStatus SysEx(void*, const UInt8*, UInt32) { return noErr; }
};

} // namespace orv
