/*
 * Copies the unit's current preset number and name into a plain value that owns its text.
 */
#include "framework/ui/PresentPreset.h"

#include "framework/ui/CFText.h"

namespace orv::ui {

PresentPreset readPresentPreset(AudioUnit au) {
    PresentPreset out;
    if (!au) return out;
    AUPreset preset{-1, nullptr};
    UInt32 size = sizeof preset;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &preset, &size) != noErr)
        return out;
    out.number = preset.presetNumber;
    if (preset.presetName) {
        out.name = cfText(preset.presetName);
        // The caller owns the name it receives from this property, so it is released after
        // copying.
        CFRelease(preset.presetName);
    }
    return out;
}

} // namespace orv::ui
