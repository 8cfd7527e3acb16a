// Parameter and event notification between units, panels and hosts: the
// parameter-set call, change and gesture notifications, and the listener
// registry through which a host observes them. Listeners are called
// synchronously on the thread that sends the notification.
#pragma once

#include <AudioToolbox/AudioUnitProperties.h>

extern "C" {

// Matches every parameter of a unit in a listener registration.
enum : AudioUnitParameterID {
    kAUParameterListener_AnyParameter = 0xFFFFFFFF,
};

typedef UInt32 AudioUnitEventType;
enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter parameter; // the three parameter event types
        AudioUnitProperty property;   // kAudioUnitEvent_PropertyChange
    } mArgument;
};

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject,
                                    const AudioUnitEvent* inEvent, UInt64 inEventHostTime,
                                    AudioUnitParameterValue inParameterValue);

// Parameter listeners hear value changes of the parameters they were added for.
OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData,
                          AUParameterListenerRef* outListener);
OSStatus AUListenerDispose(AUParameterListenerRef inListener);
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);

// Event listeners hear the event types they were added for (value changes,
// begin and end of gestures, property changes). Dispose with AUListenerDispose.
OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData,
                               AUEventListenerRef* outListener);
OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                     const AudioUnitEvent* inEvent);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent);

// Sets the parameter on its unit, then tells every listener of it. The
// registrations of `inSendingListener` made with `inSendingObject` (all of its
// registrations when that object is null) are left out, so a sender does not
// hear its own change. Listeners receive the value the unit holds after the
// set. Nothing is told when the set fails.
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames);
// Tells the listeners of a parameter that its value changed; the value is read
// from the unit. kAUParameterListener_AnyParameter as the id reaches every
// listener of the unit's parameters in that scope and element (value 0). The
// sender is left out as for AUParameterSet.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);
// Tells the listeners of an event type (for parameter value changes the value
// is read from the unit).
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent);

} // extern "C"
