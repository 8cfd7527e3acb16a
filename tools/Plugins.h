// The installed components as the registry finds them, and looking one up by the
// name a user types.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <string>
#include <vector>

namespace quorvel {

// The prefix of every registered name of the suite.
inline constexpr const char* kNamePrefix = "QUORVEL REVUZ: ";

struct Plugin {
    AudioComponent component = nullptr;
    AudioComponentDescription desc{};
    std::string name; // the registered name
    UInt32 version = 0;
    std::string bundlePath; // empty for components registered inside this process
    size_t index = 0;       // position in the registry's order

    // The registered name without the suite's prefix ("THRUSTA").
    std::string shortName() const;
};

// Puts folders in front of the component search path (AU_COMPONENT_PATH), before the
// registry is first used. Throws InputError for a folder that does not exist.
void addComponentFolders(const std::vector<std::string>& folders);

// Lets the registry search the components folder of the build tree this executable was built
// in, found from the executable's own location, after the user's and the system's folders, while
// AU_COMPONENT_PATH is unset or empty (--components sets it). A moved build has no such folder.
void useBuildComponentFolder();

// The folders the registry searches, one a line, and how to name or install bundles: what a
// user needs when no plug-in is found.
std::string searchedFoldersHelp();

// Every component in registry order.
std::vector<Plugin> installedPlugins();

// The first component whose name after the prefix matches `query` ignoring case, whose
// whole registered name does, or whose subtype code is `query`. Throws InputError when
// none matches.
Plugin findPlugin(const std::string& query);

} // namespace quorvel
