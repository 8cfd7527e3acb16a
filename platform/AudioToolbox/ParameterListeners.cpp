// The listener registry behind AUParameterSet, AUParameterListenerNotify and
// AUEventListenerNotify. Listeners are called synchronously, in the order they
// were created and, within one listener, in the order of their registrations,
// on the thread that sends the notification. The registry is not touched by
// the render path.
#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Routes parameter and property changes to the callbacks registered for them. The public functions
// turn both listener kinds into one record and both change kinds into one event form, so a single
// matching and delivery path serves them all. Creating, disposing and registering change the
// shared registry under its mutex; delivery collects the matching calls under that mutex and makes
// them after releasing it. A listener must be created before it can take registrations. The handle
// given to the caller is a plain pointer that is looked up in the registry and owns nothing.
struct AUListenerBase {
    // The two public create functions set exactly one of these procs, and delivery tests eventProc
    // to decide which signature to use.
    AUParameterListenerProc parameterProc = nullptr;
    AUEventListenerProc eventProc = nullptr;
    void* userData = nullptr;
    struct Registration {
        // The caller's own pointer: compared and handed back to the callback, never dereferenced
        // here.
        void* object;
        AudioUnitEvent event;
    };
    std::vector<Registration> registrations; // guarded by the registry mutex
    // Atomic because delivery reads it without holding the registry mutex, possibly while another
    // thread disposes the listener.
    std::atomic<bool> alive{true};
};

namespace {

struct ListenerRegistry {
    std::mutex mutex;
    // Shared ownership lets a delivery in progress keep a listener's record after it has been
    // removed from this list.
    std::vector<std::shared_ptr<AUListenerBase>> listeners;

    static ListenerRegistry& shared() {
        // Allocated on first use and never deleted, so it stays usable for calls made while static
        // objects are being destroyed.
        static auto* registry = new ListenerRegistry();
        return *registry;
    }

    // The caller must hold the mutex. The handle is only compared by address and not dereferenced,
    // so one that is null or not in the list gives a null result.
    std::shared_ptr<AUListenerBase> find(AUListenerBase* listener) {
        for (auto& l : listeners) {
            if (l.get() == listener) return l;
        }
        return nullptr;
    }
};

// The wildcard works from either side but covers the parameter ID alone. A registration for any
// parameter at scope 0, element 0 matches a change of parameter 7 there, but not a change of
// parameter 7 at element 1.
bool sameParameter(const AudioUnitParameter& registered, const AudioUnitParameter& changed) {
    if (registered.mAudioUnit != changed.mAudioUnit) return false;
    bool anyId = registered.mParameterID == kAUParameterListener_AnyParameter ||
                 changed.mParameterID == kAUParameterListener_AnyParameter;
    return (anyId || registered.mParameterID == changed.mParameterID) &&
           registered.mScope == changed.mScope && registered.mElement == changed.mElement;
}

bool sameProperty(const AudioUnitProperty& a, const AudioUnitProperty& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

// The types are compared first, so one look at the type is enough to know which member of the
// argument union both events use.
bool sameEvent(const AudioUnitEvent& registered, const AudioUnitEvent& event) {
    if (registered.mEventType != event.mEventType) return false;
    if (event.mEventType == kAudioUnitEvent_PropertyChange) {
        return sameProperty(registered.mArgument.property, event.mArgument.property);
    }
    return sameParameter(registered.mArgument.parameter, event.mArgument.parameter);
}

// Exact comparison, used for removal: here the wildcard ID equals only itself, so removing an "any
// parameter" registration leaves those for single parameters in place.
bool identical(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    if (a.mEventType != b.mEventType) return false;
    if (a.mEventType == kAudioUnitEvent_PropertyChange) {
        return sameProperty(a.mArgument.property, b.mArgument.property);
    }
    const auto& p = a.mArgument.parameter;
    const auto& q = b.mArgument.parameter;
    return p.mAudioUnit == q.mAudioUnit && p.mParameterID == q.mParameterID &&
           p.mScope == q.mScope && p.mElement == q.mElement;
}

bool validType(AudioUnitEventType type) {
    // Works as a range check because the property change has the highest number among the event
    // types.
    return type <= kAudioUnitEvent_PropertyChange;
}

// A wildcard names no single parameter, so it has no value to read. It gives 0, as does a failed
// read; the receiver cannot tell either from a real 0.
AudioUnitParameterValue currentValue(const AudioUnitParameter& p) {
    AudioUnitParameterValue value = 0;
    if (p.mParameterID == kAUParameterListener_AnyParameter ||
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) !=
            noErr) {
        return 0;
    }
    return value;
}

OSStatus create(AUParameterListenerProc parameterProc, AUEventListenerProc eventProc,
                void* userData, AUListenerBase** out) {
    if (!out || (!parameterProc && !eventProc)) return paramErr;
    auto listener = std::make_shared<AUListenerBase>();
    listener->parameterProc = parameterProc;
    listener->eventProc = eventProc;
    listener->userData = userData;
    auto& registry = ListenerRegistry::shared();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Appending keeps the list in creation order, which is the order deliver walks.
    registry.listeners.push_back(listener);
    *out = listener.get();
    return noErr;
}

// Duplicates are kept: adding the same object and event twice leads to two calls per matching
// change.
OSStatus addRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
    auto& registry = ListenerRegistry::shared();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto l = registry.find(listener);
    if (!l) return paramErr;
    // The event is stored by value, so the caller's structure may go away after the call.
    l->registrations.push_back({object, event});
    return noErr;
}

OSStatus removeRegistration(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
    auto& registry = ListenerRegistry::shared();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto l = registry.find(listener);
    if (!l) return paramErr;
    // Erases every exact match, so one removal undoes repeated additions. Finding no match still
    // returns noErr.
    std::erase_if(l->registrations,
                  [&](const auto& r) { return r.object == object && identical(r.event, event); });
    return noErr;
}

// Calls every registration that matches `event`, except those of the sending
// listener made with the sending object (every one of its registrations when
// that object is null).
void deliver(AUListenerBase* sender, void* sendingObject, const AudioUnitEvent& event,
             AudioUnitParameterValue value) {
    // The shared pointer keeps the record alive until its call is done, even if the listener is
    // disposed in the meantime.
    struct Call {
        std::shared_ptr<AUListenerBase> listener;
        void* object;
    };
    std::vector<Call> calls;
    {
        auto& registry = ListenerRegistry::shared();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (auto& l : registry.listeners) {
            for (const auto& r : l->registrations) {
                if (!sameEvent(r.event, event)) continue;
                // A null sender equals no stored listener, so in that case nothing is skipped,
                // whatever the sending object is.
                if (l.get() == sender && (!sendingObject || r.object == sendingObject)) continue;
                calls.push_back({l, r.object});
            }
        }
    }
    // Called outside the lock: a listener may set parameters or dispose itself.
    for (const auto& c : calls) {
        // Tested right before each call, so a listener disposed by an earlier callback of the same
        // pass gets no further calls.
        if (!c.listener->alive.load()) continue;
        if (c.listener->eventProc) {
            c.listener->eventProc(c.listener->userData, c.object, &event, 0, value);
        } else {
            c.listener->parameterProc(c.listener->userData, c.object, &event.mArgument.parameter,
                                      value);
        }
    }
}

AudioUnitEvent parameterEvent(AudioUnitEventType type, const AudioUnitParameter& p) {
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.parameter = p;
    return event;
}

} // namespace

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData,
                          AUParameterListenerRef* outListener) {
    if (!inProc) return paramErr;
    // The null check of outListener is left to create.
    return create(inProc, nullptr, inUserData, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData,
                               AUEventListenerRef* outListener) {
    if (!inProc) return paramErr;
    return create(nullptr, inProc, inUserData, outListener);
}

// Serves both listener kinds, since they share one record type.
OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
    auto& registry = ListenerRegistry::shared();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto l = registry.find(inListener);
    if (!l) return paramErr;
    // Set as well as erasing, because a delivery may already have copied this listener into its
    // call list and would otherwise still call it. A callback that is already running is not
    // waited for.
    l->alive = false;
    std::erase(registry.listeners, l);
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter) {
    if (!inParameter || !inParameter->mAudioUnit) return paramErr;
    // Registered as a value change, so gesture events do not reach a registration made here.
    return addRegistration(inListener, inObject,
                           parameterEvent(kAudioUnitEvent_ParameterValueChange, *inParameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter) {
    // A null unit needs no test on removal: it cannot have been registered, so it matches nothing.
    if (!inParameter) return paramErr;
    return removeRegistration(inListener, inObject,
                              parameterEvent(kAudioUnitEvent_ParameterValueChange, *inParameter));
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                     const AudioUnitEvent* inEvent) {
    if (!inEvent || !validType(inEvent->mEventType)) return paramErr;
    if (!inEvent->mArgument.parameter.mAudioUnit) return paramErr; // same offset in both arguments
    return addRegistration(inListener, inObject, *inEvent);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent) {
    // An unknown event type is let through for the same reason: adding refuses it, so the exact
    // comparison finds nothing to erase.
    if (!inEvent) return paramErr;
    return removeRegistration(inListener, inObject, *inEvent);
}

OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames) {
    if (!inParameter) return paramErr;
    OSStatus status = AudioUnitSetParameter(inParameter->mAudioUnit, inParameter->mParameterID,
                                            inParameter->mScope, inParameter->mElement, inValue,
                                            inBufferOffsetInFrames);
    // If the unit refuses the value, nobody is notified.
    if (status != noErr) return status;
    // The value is read back from the unit instead of passing inValue on, so listeners see what
    // the unit now reports, which may differ if it adjusts its input.
    deliver(inSendingListener, inSendingObject,
            parameterEvent(kAudioUnitEvent_ParameterValueChange, *inParameter),
            currentValue(*inParameter));
    return noErr;
}

// Announces a change without setting anything. With the wildcard ID it reaches the value-change
// registrations for any parameter of that unit, scope and element, and the value passed is 0.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter) {
    if (!inParameter || !inParameter->mAudioUnit) return paramErr;
    deliver(inSendingListener, inSendingObject,
            parameterEvent(kAudioUnitEvent_ParameterValueChange, *inParameter),
            currentValue(*inParameter));
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent) {
    if (!inEvent || !validType(inEvent->mEventType)) return paramErr;
    // A property event has no parameter in its union, so none is read and listeners get 0 as the
    // value.
    AudioUnitParameterValue value = inEvent->mEventType == kAudioUnitEvent_PropertyChange
                                        ? 0
                                        : currentValue(inEvent->mArgument.parameter);
    deliver(inSendingListener, inSendingObject, *inEvent, value);
    return noErr;
}
