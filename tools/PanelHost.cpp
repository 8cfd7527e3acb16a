/*
 * Turns an audio file into one vector of samples per channel, obtains a unit's panel view from its
 * view factory, and swaps the panel's stored settings for a while. The swap starts from a key that
 * panelSettingsKey() reads out of the bundle's Info.plist; PanelSettingsOverride saves the values
 * under it, writes its own and restores the old ones when destroyed. The settings live in the
 * process's standard user defaults, not in an argument, so an override must be alive while
 * openPanelView() runs for the new view to find them.
 */
#include "PanelHost.h"

#include "AudioFile.h"
#include "CFUtil.h"
#include "Errors.h"
#include "UnitState.h"

#include <AppKit/UserDefaults.h>
#include <AudioToolbox/AUCocoaUIView.h>
#include <AudioToolbox/BundleLoader.h>

namespace quorvel {

std::vector<std::vector<float>> readRecording(const std::string& path, int& rate) {
    AudioReader reader(path);
    const int channels = reader.channels();
    if (channels < 1 || channels > 2)
        throw InputError(path + " has " + std::to_string(channels) +
                         " channels; the plug-ins take mono or stereo");
    rate = reader.sampleRate();
    std::vector<std::vector<float>> recording(static_cast<size_t>(channels));
    std::vector<float> interleaved(4096 * static_cast<size_t>(channels));
    // Reads up to 4096 frames at a time until a read returns 0, and splits the interleaved samples
    // by channel: in stereo, the right sample of frame 3 is at 3 * 2 + 1 = 7.
    while (const sf_count_t n = reader.read(interleaved.data(), 4096))
        for (sf_count_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                recording[static_cast<size_t>(c)].push_back(
                    interleaved[static_cast<size_t>(i * channels + c)]);
    if (recording[0].empty()) throw InputError(path + " holds no audio");
    return recording;
}

std::shared_ptr<plat::View> openPanelView(AudioUnit au, const Plugin& plugin) {
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                             &size) != noErr ||
        !info.mCocoaAUViewBundleLocation || !info.mCocoaAUViewClass[0]) {
        // The struct starts zeroed, so a reference that was not filled in is null here. One that
        // was filled in belongs to the caller and must be released before the throw, even if the
        // other is missing.
        if (info.mCocoaAUViewBundleLocation) CFRelease(info.mCocoaAUViewBundleLocation);
        if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
        throw InputError(plugin.name + " has no panel");
    }
    // From here both references have owners that release them, so the throws below need no
    // clean-up of their own.
    const auto location = adopt(info.mCocoaAUViewBundleLocation);
    const auto className = adopt(info.mCocoaAUViewClass[0]);
    auto* factory =
        static_cast<plat::AUCocoaUIBase*>(PlatBundleLookupClass(location.get(), className.get()));
    if (!factory)
        throw RunError("the view factory " + toString(className.get()) + " of " + plugin.name +
                       " cannot be found in its bundle");
    auto view = factory->uiViewForAudioUnit(au, CGSize{0, 0});
    if (!view) throw RunError(plugin.name + " makes no panel view");
    return view;
}

// Each way of not finding a key gives an empty string and not an error: no bundle path, an
// unreadable or malformed Info.plist, a missing entry, or one that is not a string.
std::string panelSettingsKey(const Plugin& plugin) {
    std::vector<UInt8> bytes;
    if (plugin.bundlePath.empty() ||
        !readFileBytes(plugin.bundlePath + "/Contents/Info.plist", bytes))
        return {};
    std::string error;
    const auto info = stateFromBytes(bytes, error);
    if (!info || CFGetTypeID(info.get()) != CFDictionaryGetTypeID()) return {};
    const auto key = makeCFString(kPanelKeyEntry);
    // The value is borrowed from the dictionary, so it must be turned into a std::string while
    // info is still alive.
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(info.get()), key.get());
    return value && CFGetTypeID(value) == CFStringGetTypeID()
               ? toString(static_cast<CFStringRef>(value))
               : std::string();
}

PanelSettingsOverride::PanelSettingsOverride(const Plugin& plugin, double zoom, bool drawerOpen)
    : panelKey_(panelSettingsKey(plugin)) {
    if (panelKey_.empty()) return;
    // Both old values are saved before either setting is changed. For a panel key "abc" the two
    // settings are "QUORVEL.abc.uiScale" and "QUORVEL.abc.drawerOpen".
    zoom_ = save("QUORVEL." + panelKey_ + ".uiScale");
    drawer_ = save("QUORVEL." + panelKey_ + ".drawerOpen");
    auto& defaults = plat::UserDefaults::standard();
    defaults.setDouble(zoom_.key, zoom);
    defaults.setBool(drawer_.key, drawerOpen);
}

PanelSettingsOverride::~PanelSettingsOverride() {
    if (panelKey_.empty()) return;
    restore(zoom_);
    restore(drawer_);
}

// The copied value is owned by the returned Saved until restore() releases it. The lookup has to
// come first, since the key is moved from in the return.
PanelSettingsOverride::Saved PanelSettingsOverride::save(std::string key) {
    CFPropertyListRef value = plat::UserDefaults::standard().copyObject(key);
    return {std::move(key), value};
}

// Call this once for each Saved: it gives up the reference after handing the value back to the
// defaults, and a second call would release it again.
void PanelSettingsOverride::restore(const Saved& saved) {
    // A null value removes the key again.
    plat::UserDefaults::standard().setObject(saved.key, saved.value);
    if (saved.value) CFRelease(saved.value);
}

} // namespace quorvel
