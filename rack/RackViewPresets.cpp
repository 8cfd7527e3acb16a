// The rack view's presets: the preset menu, ◀ ▶ stepping, SAVE, loading and deleting user rack
// preset files, and "Clear rack".
#include "rack/ChainPresets.h"
#include "rack/RackPresetFiles.h"
#include "rack/RackView.h"

#include "framework/ui/CFText.h"

#include <AppKit/Alert.h>
#include <AppKit/FileManager.h>
#include <AppKit/Menu.h>
#include <AppKit/Presenter.h>
#include <AppKit/SavePanel.h>
#include <AppKit/Workspace.h>

#include <cstring>

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;
using orv::rack::chainPresets;

namespace {

// Shared by the open and save panels, so what SAVE writes can be chosen again under "Load from
// file".
const std::vector<std::string> kPresetTypes = {"aupreset"};

} // namespace

// Asks the unit for the name each time, so the view holds no copy that could go stale. A failed
// read or a missing name gives "Untitled", which suggestedPresetName treats as no real name.
std::string RackView::presetName() const {
    AUPreset preset{};
    UInt32 size = sizeof preset;
    if (AudioUnitGetProperty(au_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &preset, &size) != noErr ||
        !preset.presetName)
        return "Untitled";
    // The property hands its string over to the caller. The text is copied first and the reference
    // released after that; the other way round would read a string that may be gone.
    std::string name = orv::ui::cfText(preset.presetName);
    CFRelease(preset.presetName);
    return name;
}

// Callers pass a chain's number, counted from 1, for a factory preset and -1 for a user preset or
// an unnamed rack. The string created here belongs to this method, which releases it after the
// call.
void RackView::setPresentPreset(SInt32 number, const std::string& name) {
    CFStringRef s = orv::ui::createCFString(name);
    const AUPreset preset{number, s};
    AudioUnitSetProperty(au_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                         sizeof preset);
    if (s) CFRelease(s);
}

// Builds the menu afresh at each click, so the file list and the ticks match the present state.
// The rect is the button that was pressed; the menu opens 2 points below it.
void RackView::presetMenuAt(CGRect rect) {
    plat::Menu menu;
    menu.autoenablesItems = false;
    // Ticks go by name, not by number: user presets all carry -1 in this view, so the number could
    // not tell them apart.
    const std::string current = presetName();
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<RackView>(weak.lock()); };
    const auto& chains = chainPresets();
    for (const char* group : orv::rack::presetGroups) {
        auto groupItem = std::make_shared<plat::MenuItem>(group);
        groupItem->submenu = std::make_shared<plat::Menu>();
        groupItem->submenu->autoenablesItems = false;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            if (std::strcmp(chains[i].group, group) != 0) continue;
            // The tag is the preset number, one more than the index: the first chain gets tag 1,
            // and selectFactory turns that back into index 0.
            auto& item = groupItem->submenu->addItem(
                chains[i].name,
                [self](plat::MenuItem& it) {
                    if (auto v = self()) v->selectFactory(it.tag);
                },
                static_cast<int>(i) + 1);
            // The chain gets the tick and its group the mixed mark, so the current preset can be
            // traced from the top menu before the submenu is opened.
            if (orv::rack::chainPresetName(chains[i]) == current) {
                item.state = plat::ControlState::On;
                groupItem->state = plat::ControlState::Mixed;
            }
        }
        menu.addItem(groupItem);
    }
    menu.addSeparator();
    menu.addItem("MY PRESETS").enabled = false;
    const auto files = orv::rack::presetFiles();
    for (const std::string& file : files) {
        auto& item = menu.addItem(orv::rack::baseName(file), [self](plat::MenuItem& it) {
            if (auto v = self()) v->loadPresetFile(it.representedObject);
        });
        // The title shows only the base name, so the full path travels with the item for the
        // action to use.
        item.representedObject = file;
        item.indentationLevel = 1;
        if (item.title == current) item.state = plat::ControlState::On;
    }
    if (files.empty()) {
        auto& none = menu.addItem("No saved rack presets yet");
        none.enabled = false;
        none.indentationLevel = 1;
    } else {
        auto del = std::make_shared<plat::MenuItem>("Delete preset");
        del->indentationLevel = 1;
        del->submenu = std::make_shared<plat::Menu>();
        del->submenu->autoenablesItems = false;
        // The Delete submenu lists the same files again, each with its own path, and deletePreset
        // asks before anything is removed.
        for (const std::string& file : files)
            del->submenu
                ->addItem(orv::rack::baseName(file),
                          [self](plat::MenuItem& it) {
                              if (auto v = self()) v->deletePreset(it.representedObject);
                          })
                .representedObject = file;
        menu.addItem(del);
    }
    menu.addSeparator();
    menu.addItem("Load from file\u2026", [self](plat::MenuItem&) {
        if (auto v = self()) v->openPresetFile();
    });
    menu.addItem("Show presets folder", [](plat::MenuItem&) {
        plat::Workspace::shared().openURL(orv::rack::presetFolder());
    });
    menu.addItem("Clear rack", [self](plat::MenuItem&) {
        if (auto v = self()) v->clearRack();
    });
    menu.popUp(nullptr, {rect.origin.x + ox(), rect.origin.y + rect.size.height + 2}, this);
}

// Accepts 1 to the number of chains and ignores the rest. It only sets the present preset and
// leaves the loading of the chain to the unit, then brings the view into line.
void RackView::selectFactory(int n) {
    const auto& chains = chainPresets();
    if (n < 1 || static_cast<std::size_t>(n) > chains.size()) return;
    setPresentPreset(n, orv::rack::chainPresetName(chains[static_cast<std::size_t>(n) - 1]));
    syncModule();
    setNeedsDisplay(true);
}

// Reads the file as a property list and hands it to the unit as its whole state. A file that
// cannot be read, or does not hold a dictionary, is left alone before the unit is touched; a state
// the unit refuses gives a beep.
void RackView::loadPresetFile(const std::string& path) {
    const auto bytes = plat::FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return;
    CFDataRef data = CFDataCreate(nullptr, bytes->data(), static_cast<CFIndex>(bytes->size()));
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!plist) return;
    // The root of a property list may also be an array, a string or a number, so the type is
    // checked before the cast.
    if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        CFRelease(plist);
        return;
    }
    // The parsed list is immutable, and the name has to be replaced, so a mutable copy takes its
    // place.
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    CFRelease(plist);
    // The file's present name overrides the one stored inside. After a file has been renamed, the
    // name in its state then still agrees with the menu ticks and with stepPreset, which both
    // compare base names.
    if (CFStringRef name = orv::ui::createCFString(orv::rack::baseName(path))) {
        CFDictionarySetValue(dict, CFSTR("name"), name);
        CFRelease(name);
    }
    CFPropertyListRef value = dict;
    // The property takes the address of the dictionary reference, not the dictionary itself, hence
    // the separate variable and its size.
    const OSStatus err = AudioUnitSetProperty(au_, kAudioUnitProperty_ClassInfo,
                                              kAudioUnitScope_Global, 0, &value, sizeof value);
    // Released before the result is looked at, so both the error path and the normal path drop the
    // copy.
    CFRelease(dict);
    if (err != noErr) {
        plat::beep();
        return;
    }
    syncModule();
    setNeedsDisplay(true);
}

void RackView::openPresetFile() {
    plat::OpenPanel panel;
    panel.directory = orv::rack::presetFolder();
    panel.allowedFileTypes = kPresetTypes;
    if (panel.runModal() == plat::kModalResponseOK && panel.path()) loadPresetFile(*panel.path());
}

// Asks first, then moves the file to the Trash. The present preset is changed only after the move
// has worked.
void RackView::deletePreset(const std::string& path) {
    const std::string name = orv::rack::baseName(path);
    plat::Alert alert;
    alert.messageText = "Delete the rack preset \u201C" + name + "\u201D?";
    alert.informativeText =
        "The preset file is moved to the Trash, so you can still get it back from there.";
    alert.addButton("Delete").hasDestructiveAction = true;
    alert.addButton("Cancel");
    // Delete was added first, so it is the first button; any other answer keeps the file.
    if (alert.runModal() != plat::kAlertFirstButtonReturn) return;
    // The alert promises the Trash: when the file cannot go there it stays.
    if (!plat::FileManager::defaultManager().trashItem(path)) {
        plat::beep();
        return;
    }
    // If the deleted preset was the current one, its name would linger on the display and in the
    // suggestion for SAVE, so the rack becomes "Untitled".
    if (presetName() == name) setPresentPreset(-1, "Untitled");
    setNeedsDisplay(true);
}

// Empties the slots, turns their switches on and sets both gains to 0 dB. The name comes last, and
// suggestedPresetName knows "Empty Rack" as a name not worth suggesting.
void RackView::clearRack() {
    orv::rack::Rack* r = rack();
    if (!r) return;
    for (int s = 0; s < orv::rack::kSlotCount; ++s) {
        r->clear(s);
        setParam(orv::rack::slotSwitch(s), 1);
    }
    setParam(orv::rack::kInput, 0);
    setParam(orv::rack::kOutput, 0);
    setPresentPreset(-1, "Empty Rack");
    syncModule();
}

// Treats the chains followed by the user files as one ring and moves one place in the direction
// given. The current place is found by name, so a preset loaded through the menu is a valid
// starting point too.
void RackView::stepPreset(int dir) {
    const auto& chains = chainPresets();
    const auto files = orv::rack::presetFiles();
    const int chainCount = static_cast<int>(chains.size());
    const int total = chainCount + static_cast<int>(files.size());
    const std::string current = presetName();
    // The loops run to the end, so a later match replaces an earlier one: if a chain and a file
    // share a name, the file's place is used.
    int position = -1;
    for (int i = 0; i < chainCount; ++i)
        if (orv::rack::chainPresetName(chains[static_cast<std::size_t>(i)]) == current)
            position = i;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (orv::rack::baseName(files[i]) == current) position = chainCount + static_cast<int>(i);
    // With no match, forward starts at the first entry and back at the last.
    int target;
    if (position < 0)
        target = dir < 1 ? total - 1 : 0;
    else
        target = ((position + dir) % total + total) % total;
    // Entries below chainCount are chains and need the number counted from 1; the others are
    // files, with chainCount taken off again.
    if (target < chainCount)
        selectFactory(target + 1);
    else
        loadPresetFile(files[static_cast<std::size_t>(target - chainCount)]);
}

std::string RackView::suggestedPresetName() const {
    std::string name = presetName();
    // Cuts everything up to the first ": ", so "Drums: Tight" becomes "Tight". Only the first one
    // counts: "A: B: C" becomes "B: C".
    if (const auto at = name.find(": "); at != std::string::npos) name = name.substr(at + 2);
    if (name == "Untitled" || name == "Empty Rack") return "My Rack";
    // The name comes from a project or a preset file: keep only what a file name may hold.
    const auto safe = plat::safeFileName(name, {});
    return safe ? *safe : "My Rack";
}

// Takes the unit's whole state, puts the chosen name into it and writes it as an XML property
// list. Each failure beeps and returns before the present preset changes.
void RackView::savePreset() {
    plat::SavePanel panel;
    panel.directory = orv::rack::presetFolder();
    panel.allowedFileTypes = kPresetTypes;
    panel.message = "Save the whole rack: effects, their order and all their settings";
    panel.nameFieldStringValue = suggestedPresetName();
    if (panel.runModal() != plat::kModalResponseOK || !panel.path()) return;
    const std::string path = *panel.path();
    const std::string name = orv::rack::baseName(path);

    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    if (AudioUnitGetProperty(au_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                             &size) != noErr ||
        !state || CFGetTypeID(state) != CFDictionaryGetTypeID()) {
        // A state of the wrong type is still owned here and has to be released on the way out.
        if (state) CFRelease(state);
        plat::beep();
        return;
    }
    // The file carries its own name; the present preset takes it only once the file exists.
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
    CFRelease(state);
    if (CFStringRef s = orv::ui::createCFString(name)) {
        CFDictionarySetValue(dict, CFSTR("name"), s);
        CFRelease(s);
    }
    CFDataRef data =
        CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    CFRelease(dict);
    // data is null when the state cannot be turned into a property list; the test then skips the
    // write and counts as a failure.
    const bool written =
        data && plat::FileManager::defaultManager().writeAtomically(
                    path, CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data)));
    if (data) CFRelease(data);
    if (!written) {
        plat::beep();
        return;
    }
    setPresentPreset(-1, name);
    setNeedsDisplay(true);
}
