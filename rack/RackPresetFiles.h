// The user's rack preset files: the folder they live in and its preset files in Finder order.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace orv::rack {

inline constexpr std::array<const char*, 6> presetGroups = {"MASTERING", "DRUMS",  "VOCAL",
                                                            "BASS",      "GUITAR", "SYNTH"};

// ~/Library/Audio/Presets/QUORVEL REVUZ/QUORVEL RACK, created (with its parents) on every call;
// returned even when it could not be made.
std::string presetFolder();

// The folder's "aupreset" files (extension in any case, hidden files skipped), sorted by file
// name as the Finder sorts: numbers by value, case-insensitive.
std::vector<std::string> presetFiles();

// A path's last component without its extension.
std::string baseName(const std::string& path);

} // namespace orv::rack
