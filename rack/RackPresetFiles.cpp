/*
 * Finds the user's rack presets on disk: presetFiles gets the folder from presetFolder, which
 * creates it on the way, keeps the entries with the right extension and sorts them with
 * finderLess.
 */
#include "rack/RackPresetFiles.h"

#include "framework/ui/CFText.h"

#include <AppKit/FileManager.h>
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cctype>

namespace orv::rack {

namespace {

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares file names, not whole paths, so "Mix 2" comes before "Mix 10". If either CFString
// cannot be made, the plain comparison of the paths stands.
bool finderLess(const std::string& a, const std::string& b) {
    CFStringRef sa = orv::ui::createCFString(fileName(a));
    CFStringRef sb = orv::ui::createCFString(fileName(b));
    bool less = a < b;
    if (sa && sb)
        less = CFStringCompare(sa, sb, kCFCompareNumerically | kCFCompareCaseInsensitive) ==
               kCFCompareLessThan;
    if (sa) CFRelease(sa);
    if (sb) CFRelease(sb);
    return less;
}

} // namespace

std::string baseName(const std::string& path) {
    std::string name = fileName(path);
    const auto dot = name.find_last_of('.');
    // Only the last extension goes, so "Warm.v2.aupreset" gives "Warm.v2"; a name whose only dot
    // comes first is kept whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string presetFolder() {
    auto& fm = plat::FileManager::defaultManager();
    const std::string folder =
        fm.userLibraryDirectory() + "/Audio/Presets/QUORVEL REVUZ/QUORVEL RACK";
    fm.createDirectory(folder, true);
    return folder;
}

std::vector<std::string> presetFiles() {
    std::vector<std::string> files;
    const auto entries = plat::FileManager::defaultManager().contentsOfDirectory(presetFolder());
    if (!entries) return files;
    for (const std::string& path : *entries) {
        const std::string name = fileName(path);
        const auto dot = name.find_last_of('.');
        if (name.empty() || name[0] == '.' || dot == std::string::npos) continue;
        std::string ext = name.substr(dot + 1);
        // Taken as unsigned char because tolower is undefined for negative values other than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == "aupreset") files.push_back(path);
    }
    // Names that compare equal, such as two differing only in case, keep the order of the folder
    // listing.
    std::stable_sort(files.begin(), files.end(), finderLess);
    return files;
}

} // namespace orv::rack
