// Showing a unit's panel as a host does: the view factory named by the unit's Cocoa UI
// property, resolved in the unit's bundle and asked for a view; the panel's stored zoom and
// drawer settings; and the generated programme that keeps meters moving.
#pragma once

#include "Plugins.h"
#include "UnitSession.h"

#include <AppKit/View.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A new panel view for the unit. Throws InputError when the plug-in has no panel and RunError
// when its view factory cannot be found or makes no view.
std::shared_ptr<plat::View> openPanelView(AudioUnit au, const Plugin& plugin);

// The whole audio file (WAV, AIFF, FLAC, ...), one vector per channel, and its sample rate.
// Throws InputError when the file cannot be read, holds no audio or has more than two channels.
std::vector<std::vector<float>> readRecording(const std::string& path, int& rate);

// The key of the bundle's Info.plist naming its panel's settings key.
inline constexpr const char* kPanelKeyEntry = "QuorvelPanelKey";

// The settings key under which the plug-in's panel keeps its zoom and drawer state, as its bundle
// names it; empty when the bundle names none (its panel keeps neither, as the rack's does not).
std::string panelSettingsKey(const Plugin& plugin);

// Stores a zoom and a drawer state as the panel's settings for as long as it lives, then puts
// the user's own settings back. A panel reads them when it is made. Does nothing for a plug-in
// whose panel keeps no settings (`applies()` is then false).
class PanelSettingsOverride {
public:
    PanelSettingsOverride(const Plugin& plugin, double zoom, bool drawerOpen);
    ~PanelSettingsOverride();
    PanelSettingsOverride(const PanelSettingsOverride&) = delete;
    PanelSettingsOverride& operator=(const PanelSettingsOverride&) = delete;

    bool applies() const { return !panelKey_.empty(); }

private:
    struct Saved {
        std::string key;
        CFPropertyListRef value; // owned; null when the key was not set
    };
    Saved save(std::string key);
    void restore(const Saved& saved);

    std::string panelKey_;
    Saved zoom_{};
    Saved drawer_{};
};

} // namespace quorvel
