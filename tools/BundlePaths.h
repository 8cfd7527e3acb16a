// Where each component's bundle lives: the bundles of the component search path read
// from their Info.plist files, in the order the registry scans them.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <string>
#include <vector>

namespace quorvel {

struct BundleEntry {
    AudioComponentDescription desc{};
    std::string name;
    std::string bundlePath;
};

// The folders of AU_COMPONENT_PATH, then the user's and the system's component folders.
std::vector<std::string> componentSearchPath();

// One entry per component record of every bundle on the search path, folder by folder,
// bundles sorted by name within a folder; a folder reached twice is read once.
std::vector<BundleEntry> scanBundles();

} // namespace quorvel
