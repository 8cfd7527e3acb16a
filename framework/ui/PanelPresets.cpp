// The presets bar, the drawer and the stored zoom of a panel.
#include "framework/ui/PanelController.h"

#include "framework/ui/CFText.h"
#include "framework/ui/PresentPreset.h"

#include <AppKit/Menu.h>
#include <AppKit/UserDefaults.h>

namespace orv::ui {

std::string PanelController::key(const char* suffix) const {
    return "QUORVEL." + panelKey + "." + (suffix ? suffix : "");
}

std::vector<std::pair<int32_t, std::string>> PanelController::factoryPresets() const {
    std::vector<std::pair<int32_t, std::string>> presets;
    if (!au) return presets;
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &array, &size) != noErr ||
        !array)
        return presets;
    if (CFGetTypeID(array) == CFArrayGetTypeID()) {
        // The entries are the unit's own preset records.
        const CFIndex n = CFArrayGetCount(array);
        presets.reserve(static_cast<std::size_t>(n));
        for (CFIndex i = 0; i < n; ++i)
            if (const auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i)))
                presets.emplace_back(p->presetNumber, cfText(p->presetName));
    }
    CFRelease(array);
    return presets;
}

int PanelController::currentPresetIndex() const {
    const int32_t present = readPresentPreset(au).number;
    const auto presets = factoryPresets();
    int index = -1;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].first == present) index = static_cast<int>(i);
    return index;
}

void PanelController::selectPreset(int i) {
    const auto presets = factoryPresets();
    const int n = static_cast<int>(presets.size());
    if (n == 0) return;
    // The remainder keeps the dividend's sign: -1 wraps to the last entry, n to the first.
    const auto& [number, name] = presets[static_cast<std::size_t>((n + i % n) % n)];
    AUPreset preset{number, createCFString(name)};
    AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                         sizeof preset);
    if (preset.presetName) CFRelease(preset.presetName);
    poll();
}

void PanelController::popupPresetMenu(CGRect rect) {
    // Holding the view keeps it, and so this controller, alive while the menu is open.
    const std::shared_ptr<plat::View> v = view.lock();
    if (!v) return;
    const auto presets = factoryPresets();
    plat::PopUpButtonCell cell;
    for (const auto& preset : presets)
        cell.addItemWithTitle(preset.second);
    const int current = currentPresetIndex();
    if (current >= 0) cell.selectItemAtIndex(current);
    // Header rectangles are unzoomed panel points; the view works in zoomed points.
    cell.performClickWithFrame(CGRectMake(rect.origin.x * scale, rect.origin.y * scale,
                                          rect.size.width * scale, rect.size.height * scale),
                               v.get());
    const int chosen = cell.indexOfSelectedItem();
    if (chosen >= 0 && chosen != current) selectPreset(chosen);
}

void PanelController::toggleDrawer() {
    drawerOpen = !drawerOpen;
    plat::UserDefaults::standard().setBool(key("drawerOpen"), drawerOpen);
    staticCache.reset();
    if (resizeHook) resizeHook();
}

void PanelController::loadDrawerState() {
    drawerOpen = plat::UserDefaults::standard().boolForKey(key("drawerOpen"));
}

void PanelController::saveScale() {
    plat::UserDefaults::standard().setDouble(key("uiScale"), scale);
}

} // namespace orv::ui
