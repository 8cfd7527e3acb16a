// A minimal effect unit for exercising the Audio Unit stand-in: four
// parameters in 0..1 (parameter 0 is the gain applied by Render), a stream
// format property, a render callback input, property listeners, one render
// notification slot and two probe properties. It is built into the test
// executables and into the test bundles.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

// Subtypes that change the fake's behaviour.
inline constexpr OSType kFakeSubtype = 0x66616B65;          // 'fake': a working unit
inline constexpr OSType kFakeOpenFailsSubtype = 0x6F66616C; // 'ofal': Open returns memFullErr
inline constexpr OSType kFakeNoFactorySubtype = 0x6E6F6662; // 'nofb': the factory returns null
inline constexpr OSType kFakeNoLookupSubtype = 0x6E6F6C6B;  // 'nolk': Lookup answers nothing
inline constexpr OSType kFakeManufacturer = 0x51767274;     // 'Qvrt'

inline constexpr UInt32 kFakeParameterCount = 4;

// SInt32: the selector of the last call before this read.
inline constexpr AudioUnitPropertyID kFakeLastSelectorProperty = 64001;
// FakeStaticProbe: bumps a function-local static of the code the unit was
// built with and reports its count and address.
inline constexpr AudioUnitPropertyID kFakeStaticProbeProperty = 64002;

struct FakeStaticProbe {
    SInt32 count;
    const void* address;
};

AudioComponentPlugInInterface* fakeUnitFactory(const AudioComponentDescription* desc);

// Number of plug-in blocks closed so far in this image.
int fakeUnitCloseCount();
