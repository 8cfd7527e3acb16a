/*
 * Moves a unit's saved state between the unit, a property list and bytes. readStateFile turns a
 * file into a property list through stateFromBytes, and restoreClassInfo hands such a list to the
 * unit; copyClassInfo and stateToXML go the other way. warnOfStateDamage changes nothing: it
 * compares the parameter records in a state with what the unit reports through readParameter. Core
 * Foundation objects made here go into owners, except error objects, which are released by hand.
 */
#include "UnitState.h"

#include "Errors.h"
#include "UnitTables.h"

#include "framework/au/ParamBlob.h"

#include <cmath>
#include <map>

namespace quorvel {

CFPtr<CFPropertyListRef> copyClassInfo(AudioUnit au, OSStatus& status) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    status = AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                  &state, &size);
    if (status != noErr) return nullptr;
    // The caller owns the list that a unit returns for this property, so it goes into an owner
    // that releases it.
    return adopt(state);
}

OSStatus restoreClassInfo(AudioUnit au, CFPropertyListRef state) {
    // The property's value is the reference itself, so the call gets the address of the pointer
    // and the pointer's size.
    return AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
}

void warnOfStateDamage(AudioUnit au, CFPropertyListRef state, const std::string& path) {
    if (!state || CFGetTypeID(state) != CFDictionaryGetTypeID()) return;
    const CFTypeRef blob = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data"));
    if (!blob) return; // a state without parameter data is whole
    const auto* data =
        blob && CFGetTypeID(blob) == CFDataGetTypeID() ? static_cast<CFDataRef>(blob) : nullptr;
    // Data of another type goes on as a null pointer with size 0, so isReadable judges it too.
    const auto size = data ? static_cast<size_t>(CFDataGetLength(data)) : 0;
    const UInt8* bytes = data ? CFDataGetBytePtr(data) : nullptr;
    if (!orv::blob::isReadable(bytes, size)) {
        warn(path + ": state data damaged: its parameter values cannot be read");
        return;
    }
    // The unit takes a record for a parameter it has (hidden ones too) that is not a meter.
    std::map<AudioUnitParameterID, bool> takes;
    // Remembers the answer for each id, failures included, so a state that repeats an id queries
    // the unit once for it.
    const auto taken = [&](AudioUnitParameterID id) {
        auto it = takes.find(id);
        if (it == takes.end()) {
            ParamInfo info;
            it = takes.emplace(id, readParameter(au, id, info) == noErr && !info.meter()).first;
        }
        return it->second;
    };
    // Bytes left over after the last whole record count as one skipped record, however many they
    // are. The subtraction is unsigned, so it must stay after the isReadable test.
    size_t skipped = (size - orv::blob::kHeaderSize) % orv::blob::kRecordSize != 0 ? 1 : 0;
    orv::blob::forEachRecord(bytes, size, [&](const orv::blob::Record& r) {
        if (!std::isfinite(r.value) || !taken(r.id)) ++skipped;
    });
    if (skipped)
        warn(path + ": state data damaged: " + std::to_string(skipped) + " records skipped");
}

std::vector<UInt8> stateToXML(CFPropertyListRef state) {
    CFErrorRef error = nullptr;
    auto data =
        adopt(CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, &error));
    if (!data) {
        std::string why = "the state is not a property list";
        if (error) {
            why += ": " + toString(adopt(CFErrorCopyDescription(error)).get());
            CFRelease(error);
        }
        throw RunError(why);
    }
    const UInt8* bytes = CFDataGetBytePtr(data.get());
    return std::vector<UInt8>(bytes, bytes + CFDataGetLength(data.get()));
}

CFPtr<CFPropertyListRef> stateFromBytes(const std::vector<UInt8>& bytes, std::string& error) {
    auto data = adopt(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    CFErrorRef cfError = nullptr;
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable,
                                                    nullptr, &cfError));
    if (!plist) {
        error = "not a property list";
        if (cfError) {
            error += ": " + toString(adopt(CFErrorCopyDescription(cfError)).get());
            CFRelease(cfError);
        }
    }
    return plist;
}

CFPtr<CFPropertyListRef> readStateFile(const std::string& path) {
    std::vector<UInt8> bytes;
    if (!readFileBytes(path, bytes)) throw InputError("cannot read " + path);
    std::string error;
    auto state = stateFromBytes(bytes, error);
    if (!state) throw InputError(path + ": " + error);
    return state;
}

} // namespace quorvel
