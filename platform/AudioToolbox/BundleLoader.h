// Stand-in-only calls of the component registry and of bundle loading.
#pragma once

#include <AudioToolbox/AudioComponent.h>

// Marks a symbol a bundle exports to the host; everything else in a bundle is
// hidden.
#define PLAT_BUNDLE_EXPORT extern "C" __attribute__((visibility("default")))

// The class lookup entry every bundle with a panel exports: returns the class
// object the bundle registered under exactly `className`, or null. Define it in
// the bundle's own sources: nothing from the static libraries a bundle links
// is exported.
PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char* className);

extern "C" {

typedef void* (*QuorvelBundleLookupClassFunction)(const char* className);

// Finds a class exported by the bundle at `bundleLocation` (a `.component`
// folder): loads the bundle's shared object if needed (never unloaded) and asks
// its QuorvelBundleLookupClass. Null when the bundle, its entry or the class
// is missing.
void* PlatBundleLookupClass(CFURLRef bundleLocation, CFStringRef className);
// The same for a file-system path and a UTF-8 class name.
void* PlatBundleLookupClassAtPath(const char* bundlePath, const char* className);

// Scans the component search path again: AU_COMPONENT_PATH (colon-separated),
// then $HOME/Library/Audio/Plug-Ins/Components, then
// /Library/Audio/Plug-Ins/Components, then the fallback folder while
// AU_COMPONENT_PATH is unset or empty. Components found earlier stay valid (a
// bundle that vanished is no longer found); in-process registrations stay.
// The first registry call scans on its own.
void PlatAudioComponentRescan(void);

// Sets the fallback folder: a host's own bundles, such as the components folder
// of the build tree it was built in (null or "" for none). A component there
// whose type, subtype and manufacturer a folder before it holds is left out, so
// an installed copy wins. The next registry call scans again.
void PlatAudioComponentSetFallbackFolder(const char* folder);

// The folders a scan reads, in order: an array of path strings (create rule).
CFArrayRef PlatAudioComponentCopySearchFolders(void);

// The location of the bundle a component was found in (an absolute `.component`
// folder), following the create rule; null for in-process registrations.
CFURLRef PlatAudioComponentCopyBundleURL(AudioComponent component);

// Why the component's bundle could not be loaded when an instance was last asked
// for (the dynamic loader's message, or the factory function it lacks), following
// the create rule; null when it loaded or was not tried.
CFStringRef PlatAudioComponentCopyLoadError(AudioComponent component);
} // extern "C"
