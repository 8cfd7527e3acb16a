// Reading a `.component` bundle on disk: its Info.plist component entries and
// the location of its shared object (internal to the stand-in).
#pragma once

#include <AudioToolbox/AudioComponent.h>

#include <optional>
#include <string>
#include <vector>

namespace plat {

// The folder of a bundle's shared object, beside Contents/Resources.
const char* bundleArchFolder();

struct BundleComponentEntry {
    AudioComponentDescription desc{};
    std::string name;
    UInt32 version = 0;
    std::string factoryFunction;
};

struct BundleInfo {
    std::string executablePath; // Contents/<arch>/<executable>.so
    std::vector<BundleComponentEntry> components;
};

// Reads `<bundlePath>/Contents/Info.plist`. Empty when the file is missing or
// is not a property-list dictionary, or when its executable name is not a
// plain file name. Component entries that lack a field or carry a malformed
// one are left out.
std::optional<BundleInfo> readBundleInfo(const std::string& bundlePath);

// UTF-8 text of a CFString; empty for null.
std::string stringFromCF(CFStringRef s);

} // namespace plat
