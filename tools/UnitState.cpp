#include "UnitState.h"

#include "Errors.h"

namespace quorvel {

CFPtr<CFPropertyListRef> copyClassInfo(AudioUnit au, OSStatus& status) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    status = AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                  &state, &size);
    if (status != noErr) return nullptr;
    return adopt(state);
}

OSStatus restoreClassInfo(AudioUnit au, CFPropertyListRef state) {
    return AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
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
