// An effect's unit class registered in-process under its identity, once per test program, for
// tests that open a panel on a unit without loading the built bundle.
#pragma once

#include "framework/au/Dispatch.h"
#include "framework/au/EffectIdentity.h"
#include "support/FourCC.h"

#include <AudioToolbox/AudioToolbox.h>

namespace orvtest {

template <class Unit> AudioComponent registeredEffect(const orv::EffectIdentity& id) {
    static AudioComponent component = [&] {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC(id.subtype), fourCC("Qvrl"), 0,
                                    0};
        CFStringRef name =
            CFStringCreateWithCString(nullptr, id.displayName, kCFStringEncodingUTF8);
        AudioComponent c =
            AudioComponentRegister(&d, name, id.version, &orv::Dispatch<Unit>::factory);
        CFRelease(name);
        return c;
    }();
    return component;
}

} // namespace orvtest
