// Saved state (the class-info dictionary with its parameter blob), factory
// presets and the present preset.
#include "framework/au/AudioUnitBase.h"
#include "framework/au/ParamBlob.h"

#include <cmath>

namespace orv {

namespace {

void setInt32(CFMutableDictionaryRef dict, CFStringRef key, SInt32 value) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, key, n);
    // The dictionary's value callbacks retain the number, so the reference from the create call is
    // given up here.
    CFRelease(n);
}

// The value under `key` when it exists, is a CFNumber and converts to a 32-bit
// signed integer without loss.
bool getInt32(CFDictionaryRef dict, CFStringRef key, SInt32& out) {
    // Borrowed from the dictionary, so it isn't released. The type is checked before the cast
    // below.
    CFTypeRef v = CFDictionaryGetValue(dict, key);
    if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &out);
}

} // namespace

// The caller owns the returned dictionary and must release it.
CFMutableDictionaryRef AudioUnitBase::copyClassInfo() {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    setInt32(dict, CFSTR("version"), 0);
    // The codes are unsigned 32-bit; the cast keeps their bits, and restoreClassInfo() casts back
    // before comparing.
    setInt32(dict, CFSTR("type"), static_cast<SInt32>(desc.componentType));
    setInt32(dict, CFSTR("subtype"), static_cast<SInt32>(desc.componentSubType));
    setInt32(dict, CFSTR("manufacturer"), static_cast<SInt32>(desc.componentManufacturer));

    std::vector<std::uint8_t> bytes(std::begin(blob::kMagic), std::end(blob::kMagic));
    bytes.reserve(blob::kHeaderSize + blob::kRecordSize * paramDefs.size());
    // Each record carries its parameter id, so the gaps left by skipped meters don't shift the
    // others.
    for (std::size_t i = 0; i < paramDefs.size(); ++i)
        if (!paramDefs[i].meter)
            blob::appendRecord(bytes, static_cast<std::uint32_t>(i), values[i].load());
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFDictionarySetValue(dict, CFSTR("data"), data);
    CFRelease(data);

    // The copy comes with its own retain, released once the dictionary holds the name. The preset
    // number isn't saved.
    const AUPreset present = copyPresentPreset();
    if (present.presetName) {
        CFDictionarySetValue(dict, CFSTR("name"), present.presetName);
        CFRelease(present.presetName);
    }
    saveExtraState(dict);
    return dict;
}

// Version and component codes are all checked before anything is stored, so a refused dictionary
// leaves the unit unchanged.
OSStatus AudioUnitBase::restoreClassInfo(CFPropertyListRef plist) {
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(plist);

    SInt32 version = -1, type = 0, subtype = 0, manufacturer = 0;
    if (!getInt32(dict, CFSTR("version"), version) || version != 0)
        return kAudioUnitErr_InvalidPropertyValue;
    if (!getInt32(dict, CFSTR("type"), type) || !getInt32(dict, CFSTR("subtype"), subtype) ||
        !getInt32(dict, CFSTR("manufacturer"), manufacturer))
        return kAudioUnitErr_InvalidPropertyValue;
    if (static_cast<OSType>(type) != desc.componentType ||
        static_cast<OSType>(subtype) != desc.componentSubType ||
        static_cast<OSType>(manufacturer) != desc.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;

    CFTypeRef data = CFDictionaryGetValue(dict, CFSTR("data"));
    // Missing or unreadable data isn't an error: the parameters keep their values and the rest is
    // still restored.
    if (data && CFGetTypeID(data) == CFDataGetTypeID()) {
        const auto cfData = static_cast<CFDataRef>(data);
        const UInt8* bytes = CFDataGetBytePtr(cfData);
        const auto size = static_cast<std::size_t>(CFDataGetLength(cfData));
        if (blob::isReadable(bytes, size)) {
            blob::forEachRecord(bytes, size, [&](const blob::Record& r) {
                // The id test must come first, as it guards the index into paramDefs. Non-finite
                // values are dropped because a NaN compares false with both range limits and would
                // pass a clamp. Parameters without a record keep their present value.
                if (r.id >= paramDefs.size() || paramDefs[r.id].meter || !std::isfinite(r.value))
                    return;
                values[r.id].store(clampToRange(r.id, r.value));
            });
        }
    }

    restoreExtraState(dict);
    // Runs after all values are in, because the locked parameter and its lock may arrive in either
    // order.
    enforceLock();

    // Without a "name" the present preset stays as it is.
    CFTypeRef name = CFDictionaryGetValue(dict, CFSTR("name"));
    // Number -1 marks a user preset, as negative numbers do for Audio Units, so a restored name
    // isn't taken for a factory preset.
    if (name && CFGetTypeID(name) == CFStringGetTypeID())
        setPresentPreset(AUPreset{-1, static_cast<CFStringRef>(name)});

    // Listeners are told last, so that reading back gives the final values.
    notifyAllParameters();
    notify(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    return noErr;
}

// The index isn't checked here; the caller must pass a valid one, and must set the present preset
// itself.
void AudioUnitBase::applyPreset(unsigned long index) {
    const std::vector<float>& presetValues = presetDefs[index].values;
    for (std::size_t i = 0; i < paramDefs.size() && i < presetValues.size(); ++i) {
        const ParamDef& def = paramDefs[i];
        // A skipped parameter still uses up its place in the list: if parameter 1 is excluded, the
        // third value still goes to parameter 2.
        if (def.meter || def.excludeFromPresets) continue;
        values[i].store(clampToRange(static_cast<unsigned>(i), presetValues[i]));
    }
    enforceLock();
    notifyAllParameters();
}

// The member owns one retain on its name. The old name is released only after the lock is dropped,
// which keeps the locked section to the swap.
void AudioUnitBase::setPresentPreset(const AUPreset& preset) {
    // Retain first: setting the present name again must not free it.
    if (preset.presetName) CFRetain(preset.presetName);
    CFStringRef previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(presetMutex);
        previous = presentPreset.presetName;
        presentPreset = preset;
    }
    if (previous) CFRelease(previous);
}

// The retain happens under the lock; otherwise another thread could replace and free the name
// between the copy and the retain. The caller must release a non-null name.
AUPreset AudioUnitBase::copyPresentPreset() const {
    std::lock_guard<std::mutex> guard(presetMutex);
    AUPreset p = presentPreset;
    if (p.presetName) CFRetain(p.presetName);
    return p;
}

} // namespace orv
