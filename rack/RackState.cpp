// The rack's saved state: "rackSlots", six slot records with each hosted module's own state.
#include "rack/Rack.h"
#include "rack/RackText.h"

#include "framework/ui/CFText.h"

namespace orv::rack {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The unsigned code is stored as a signed 32-bit number with the same bits. A code of 0x80000000
// or more is saved as a negative number, and readCode's cast turns it back.
void setCode(CFMutableDictionaryRef dict, CFStringRef key, OSType code) {
    const auto value = static_cast<SInt32>(code);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, key, n);
    CFRelease(n);
}

// The code under `key`, or 0 when it is absent or not a 32-bit integer.
OSType readCode(CFDictionaryRef dict, CFStringRef key) {
    CFTypeRef v = CFDictionaryGetValue(dict, key);
    SInt32 value = 0;
    if (!v || CFGetTypeID(v) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &value))
        return 0;
    return static_cast<OSType>(value);
}

// Flags and flag mask are left out, since the saved records do not hold them.
bool sameComponent(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

} // namespace

// The lock is held throughout, so all records describe one state of the chain.
void Rack::saveExtraState(CFMutableDictionaryRef dict) {
    Guard guard(chainMutex);
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, kSlotCount, &kCFTypeArrayCallBacks);
    for (int s = 0; s < kSlotCount; ++s) {
        const Slot& slot = slots[s];
        CFMutableDictionaryRef entry = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        // Empty slots get a record too, because a record's position in the array is its slot
        // number. A subtype of 0 marks the slot as empty.
        setCode(entry, CFSTR("type"), slot.desc.componentType);
        setCode(entry, CFSTR("subtype"), slot.desc.componentSubType);
        setCode(entry, CFSTR("manufacturer"), slot.desc.componentManufacturer);
        if (slot.desc.componentSubType != 0) {
            if (CFStringRef name = orv::ui::createCFString(slot.name)) {
                CFDictionarySetValue(entry, CFSTR("name"), name);
                CFRelease(name);
            }
            // A loaded unit is asked for its present state. Without a unit, the state kept in the
            // slot is written back, so saving again does not lose the settings of a module that is
            // not loaded.
            if (AudioUnit unit = units[s].load()) {
                CFPropertyListRef state = nullptr;
                UInt32 size = sizeof state;
                if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                         0, &state, &size) == noErr &&
                    state) {
                    CFDictionarySetValue(entry, CFSTR("state"), state);
                    // The ClassInfo getter hands over a reference, and the dictionary has taken
                    // its own. The slot's state below is merely lent, so it is not released.
                    CFRelease(state);
                }
            } else if (slot.state) {
                CFDictionarySetValue(entry, CFSTR("state"), slot.state);
            }
        }
        CFArrayAppendValue(array, entry);
        CFRelease(entry);
    }
    CFDictionarySetValue(dict, CFSTR("rackSlots"), array);
    CFRelease(array);
}

// A missing or wrongly typed list leaves the rack unchanged.
void Rack::restoreExtraState(CFDictionaryRef dict) {
    CFTypeRef list = CFDictionaryGetValue(dict, CFSTR("rackSlots"));
    if (!list || CFGetTypeID(list) != CFArrayGetTypeID()) return;
    const auto array = static_cast<CFArrayRef>(list);
    {
        Guard guard(chainMutex);
        // A shorter array yields null for the remaining slots, which restoreSlot clears; entries
        // beyond kSlotCount are ignored.
        const CFIndex count = CFArrayGetCount(array);
        for (int s = 0; s < kSlotCount; ++s)
            restoreSlot(s, s < count ? CFArrayGetValueAtIndex(array, s) : nullptr);
    }
    announceLatency();
}

// The caller must hold chainMutex, as the Locked calls here expect.
void Rack::restoreSlot(int s, CFTypeRef entry) {
    AudioComponentDescription d{};
    CFDictionaryRef record = nullptr;
    if (entry && CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
        record = static_cast<CFDictionaryRef>(entry);
        d.componentType = readCode(record, CFSTR("type"));
        d.componentSubType = readCode(record, CFSTR("subtype"));
        d.componentManufacturer = readCode(record, CFSTR("manufacturer"));
    }
    // An entry that is not a dictionary leaves the subtype at 0 and ends here, so `record` is
    // non-null below.
    if (d.componentSubType == 0) {
        clearLocked(s);
        return;
    }
    CFTypeRef nameValue = CFDictionaryGetValue(record, CFSTR("name"));
    const std::string name = nameValue && CFGetTypeID(nameValue) == CFStringGetTypeID()
                                 ? nameText(static_cast<CFStringRef>(nameValue))
                                 : std::string("?");
    CFPropertyListRef state = CFDictionaryGetValue(record, CFSTR("state"));

    AudioUnit unit = units[s].load();
    // When the same component is already loaded, its instance is kept and just receives the saved
    // state. The unit pointer stays the same, so syncModule does not rebuild an open editor.
    // Without a saved state, the unit keeps its current settings.
    if (unit && sameComponent(slots[s].desc, d)) {
        if (state) {
            AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, sizeof state);
            refreshLatencyLocked();
            generation.fetch_add(1);
        }
        return;
    }
    // `state` may be null here, when the record has none.
    loadLocked(s, d, name, state);
}

} // namespace orv::rack
