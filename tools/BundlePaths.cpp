/*
 * Lists the audio components that bundles declare, without loading any of their code.
 * componentSearchPath gives the folders, bundlesIn picks the bundles of each, and readBundle turns
 * the records of one Info.plist into entries. scanBundles joins them in that order, so entries
 * from earlier folders come first. Folders, property lists and records that cannot be used are
 * skipped without an error.
 */
#include "BundlePaths.h"

#include "CFUtil.h"
#include "FourCC.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace quorvel {

namespace fs = std::filesystem;

std::vector<std::string> componentSearchPath() {
    std::vector<std::string> dirs;
    if (const char* list = std::getenv("AU_COMPONENT_PATH")) {
        const std::string s = list;
        size_t start = 0;
        // Empty pieces are dropped: "/a::/b" gives "/a" and "/b". The last piece sets start to
        // size + 1, which ends the loop.
        while (start <= s.size()) {
            size_t end = s.find(':', start);
            if (end == std::string::npos) end = s.size();
            if (end > start) dirs.push_back(s.substr(start, end - start));
            start = end + 1;
        }
    }
    // An empty HOME would turn this into the system folder added below, so it is treated like an
    // unset one.
    if (const char* home = std::getenv("HOME"); home && *home)
        dirs.push_back(std::string(home) + "/Library/Audio/Plug-Ins/Components");
    dirs.push_back("/Library/Audio/Plug-Ins/Components");
    return dirs;
}

namespace {

std::vector<fs::path> bundlesIn(const std::string& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overloads make a missing folder give an empty list instead of an exception.
    // typeError is separate so that one unreadable entry does not end the loop.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path().extension() == ".component" && fs::is_directory(it->path(), typeError))
            found.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return found;
}

CFTypeRef member(CFDictionaryRef dict, const char* key, CFTypeID type) {
    // The value is borrowed from dict and must not be released. A value of the wrong type is
    // treated as missing.
    CFTypeRef value = CFDictionaryGetValue(dict, makeCFString(key).get());
    return value && CFGetTypeID(value) == type ? value : nullptr;
}

bool codeOf(CFDictionaryRef dict, const char* key, OSType& code) {
    auto text = static_cast<CFStringRef>(member(dict, key, CFStringGetTypeID()));
    return text && parseFourCC(toString(text), code);
}

void readBundle(const fs::path& bundle, std::vector<BundleEntry>& out) {
    std::vector<UInt8> bytes;
    if (!readFileBytes((bundle / "Contents" / "Info.plist").string(), bytes)) return;
    auto data = adopt(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable,
                                                    nullptr, nullptr));
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) return;
    // components and its entries belong to plist, which has to stay alive until the loop ends.
    auto components = static_cast<CFArrayRef>(
        member(static_cast<CFDictionaryRef>(plist.get()), "AudioComponents", CFArrayGetTypeID()));
    if (!components) return;
    for (CFIndex i = 0; i < CFArrayGetCount(components); ++i) {
        auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(components, i));
        if (!entry || CFGetTypeID(entry) != CFDictionaryGetTypeID()) continue;
        BundleEntry e;
        // A record lacking one of the three codes is dropped, but the bundle's other records are
        // kept. A missing name merely gives an empty one.
        if (!codeOf(entry, "type", e.desc.componentType) ||
            !codeOf(entry, "subtype", e.desc.componentSubType) ||
            !codeOf(entry, "manufacturer", e.desc.componentManufacturer))
            continue;
        e.name = toString(static_cast<CFStringRef>(member(entry, "name", CFStringGetTypeID())));
        std::error_code ec;
        const fs::path absolute = fs::absolute(bundle, ec);
        // Normalising removes "." and ".." from the text without resolving symbolic links.
        e.bundlePath = (ec ? bundle : absolute).lexically_normal().string();
        out.push_back(std::move(e));
    }
}

} // namespace

std::vector<BundleEntry> scanBundles() {
    std::vector<BundleEntry> entries;
    std::vector<std::string> seen;
    for (const auto& dir : componentSearchPath()) {
        std::error_code ec;
        // Resolving links gives two spellings of one folder the same key. The folder is still read
        // under the first spelling, so that one appears in the entries.
        std::string key = fs::weakly_canonical(dir, ec).string();
        if (ec) key = dir;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        for (const auto& bundle : bundlesIn(dir))
            readBundle(bundle, entries);
    }
    return entries;
}

} // namespace quorvel
