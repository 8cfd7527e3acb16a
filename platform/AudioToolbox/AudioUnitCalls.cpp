// AudioUnit* calls: each looks its selector up through the unit's plug-in
// interface and calls the handler. Nothing here locks or allocates, so the
// render call is safe on the render thread.
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/ComponentInstance.h>

namespace {

// Each wrapper names Handler, and Args are deduced from what it passes. Nothing ties Handler to
// the selector: a mismatched pair can compile and then call the handler with the wrong signature,
// so check both against AUComponent.h when adding a call.
template <typename Handler, typename... Args>
OSStatus call(AudioUnit unit, SInt16 selector, Args... args) {
    // The unit is tested before its plugin field is read; an instance with no plug-in interface
    // gets the same error as a null unit.
    if (!unit || !unit->plugin) return badComponentInstance;
    AudioComponentPlugInInterface* plugin = unit->plugin;
    // Asked anew on every call, as no handler is cached. A plug-in with a null Lookup is treated
    // like one that answers no selector.
    AudioComponentMethod method = plugin->Lookup ? plugin->Lookup(selector) : nullptr;
    if (!method) return kAudio_UnimplementedError;
    // The cast must come before the call: AudioComponentMethod is variadic, and a call through it
    // would turn a Float32 argument into a double. The first argument is the interface block, not
    // the AudioUnit, since that is the self the entry points receive.
    return reinterpret_cast<Handler>(method)(plugin, args...);
}

} // namespace

OSStatus AudioUnitInitialize(AudioUnit inUnit) {
    return call<AudioUnitInitializeProc>(inUnit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
    return call<AudioUnitUninitializeProc>(inUnit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                  UInt32* outDataSize, Boolean* outWritable) {
    // The two out pointers go through untouched; when the selector is unanswered no handler runs
    // and the caller's variables keep their old values.
    return call<AudioUnitGetPropertyInfoProc>(inUnit, kAudioUnitGetPropertyInfoSelect, inID,
                                              inScope, inElement, outDataSize, outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    return call<AudioUnitGetPropertyProc>(inUnit, kAudioUnitGetPropertySelect, inID, inScope,
                                          inElement, outData, ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return call<AudioUnitSetPropertyProc>(inUnit, kAudioUnitSetPropertySelect, inID, inScope,
                                          inElement, inData, inDataSize);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return call<AudioUnitAddPropertyListenerProc>(inUnit, kAudioUnitAddPropertyListenerSelect, inID,
                                                  inProc, inProcUserData);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData) {
    // Sends selector 0x0012 with no fallback to 0x000B, so a unit that answers only 0x000B gives
    // kAudio_UnimplementedError and the listener stays registered.
    return call<AudioUnitRemovePropertyListenerWithUserDataProc>(
        inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, inID, inProc, inProcUserData);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return call<AudioUnitGetParameterProc>(inUnit, kAudioUnitGetParameterSelect, inID, inScope,
                                           inElement, outValue);
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
    // Neither the value's range nor the frame offset is checked here, so the unit receives both as
    // given.
    return call<AudioUnitSetParameterProc>(inUnit, kAudioUnitSetParameterSelect, inID, inScope,
                                           inElement, inValue, inBufferOffsetInFrames);
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit,
                                     const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
    // The array is neither copied nor walked here; a null pointer or a count of 0 reaches the
    // handler as it is.
    return call<AudioUnitScheduleParametersProc>(inUnit, kAudioUnitScheduleParametersSelect,
                                                 inParameterEvent, inNumParamEvents);
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
    // Lookup runs on the calling thread in each render call too, so the time it takes counts
    // against the render deadline along with the handler's.
    return call<AudioUnitRenderProc>(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp,
                                     inOutputBusNumber, inNumberFrames, ioData);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
    return call<AudioUnitResetProc>(inUnit, kAudioUnitResetSelect, inScope, inElement);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call<AudioUnitAddRenderNotifyProc>(inUnit, kAudioUnitAddRenderNotifySelect, inProc,
                                              inProcUserData);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc,
                                     void* inProcUserData) {
    // Passes the proc together with its user data, the same pair that AudioUnitAddRenderNotify
    // hands over, so the unit can match on both.
    return call<AudioUnitRemoveRenderNotifyProc>(inUnit, kAudioUnitRemoveRenderNotifySelect, inProc,
                                                 inProcUserData);
}
