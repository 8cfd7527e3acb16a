// The Audio Component API: component descriptions, the plug-in interface a
// bundle's factory returns, and the process-wide component registry.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

extern "C" {

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

typedef struct OpaqueAudioComponent* AudioComponent;
typedef struct ComponentInstanceRecord* AudioComponentInstance;

// A handler returned by Lookup; the caller casts it to the selector's own
// signature before calling it.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// The interface block a factory returns. The host passes the block back as
// `self` to every entry point.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    OSStatus (*Close)(void* self);
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};

typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(
    const AudioComponentDescription* inDesc);

// Error codes of the component registry.
enum : OSStatus {
    kAudioComponentErr_InstanceInvalidated = -66749,
    kAudioComponentErr_DuplicateDescription = -66752,
    kAudioComponentErr_UnsupportedType = -66751,
    kAudioComponentErr_TooManyInstances = -66750,
    kAudioComponentErr_NotPermitted = -66748,
    kAudioComponentErr_InitializationTimedOut = -66747,
    kAudioComponentErr_InvalidFormat = -66746,
    // A null or disposed component or instance.
    badComponentInstance = (OSStatus)0x80008001,
    badComponentSelector = (OSStatus)0x80008002,
};

// Finds the next component after `inComponent` (null: from the start) whose
// description matches `inDesc`; a field of 0 in `inDesc` matches anything, and
// componentFlagsMask selects which componentFlags bits must match. The order:
// in-process registrations in registration order, then the bundles of the
// search path in its order, sorted by name within a folder. Null when nothing
// further matches or `inComponent` is no longer listed.
AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc);
UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);
// The registered name as a new string the caller releases.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName);
OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc);
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);

// Loads the component's bundle on first use (never unloaded), calls its factory
// and Open. On failure `*outInstance` is null and an error is returned.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
// Calls Close and frees the instance.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);

// Registers a component whose factory lives in this process. The name is
// copied. Returns the new component, or null when an argument is null.
AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                      UInt32 inVersion, AudioComponentFactoryFunction inFactory);

} // extern "C"

static_assert(sizeof(AudioComponentDescription) == 20);
static_assert(sizeof(AudioComponentPlugInInterface) == 32);
