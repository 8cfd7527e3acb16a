/*
 * Lists the maker's effects from the component registry and picks a module's colours and menu
 * group by name. installedModules filters the registry's components, shortens each name through
 * displayName, drops repeated subtypes and sorts with byteLess. lookFor is separate from that walk
 * and searches the constant look table, and nothing here keeps state between calls.
 */
#include "rack/ModuleCatalogue.h"
#include "rack/RackText.h"

#include <algorithm>
#include <cstring>

namespace orv::rack {

namespace {

bool byteLess(const ModuleInfo& a, const ModuleInfo& b) {
    const std::size_t n = std::min(a.name.size(), b.name.size());
    // Bytes decide before length, so "AB" sorts before "ABC" and upper case sorts before lower
    // case.
    if (const int c = std::memcmp(a.name.data(), b.name.data(), n)) return c < 0;
    return a.name.size() < b.name.size();
}

} // namespace

std::string displayName(const std::string& registered) {
    const auto at = registered.find(": ");
    // Skips the colon and the space of the first separator only: "A: B: C" gives "B: C".
    return at == std::string::npos ? registered : registered.substr(at + 2);
}

std::vector<ModuleInfo> installedModules() {
    std::vector<ModuleInfo> list;
    const AudioComponentDescription search{kAudioUnitType_Effect, 0, kMaker, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &search); c;
         c = AudioComponentFindNext(c, &search)) {
        ModuleInfo info;
        if (AudioComponentGetDescription(c, &info.desc) != noErr) continue;
        if (info.desc.componentSubType == kRackSubtype) continue;
        info.desc.componentFlags = 0;
        info.desc.componentFlagsMask = 0;
        CFStringRef name = nullptr;
        if (AudioComponentCopyName(c, &name) == noErr && name) {
            info.name = displayName(nameText(name));
            CFRelease(name);
        }
        const bool seen = std::any_of(list.begin(), list.end(), [&](const ModuleInfo& m) {
            return m.desc.componentSubType == info.desc.componentSubType;
        });
        if (!seen) list.push_back(std::move(info));
    }
    std::stable_sort(list.begin(), list.end(), byteLess);
    return list;
}

const ModuleLook& lookFor(const std::string& name) {
    for (const ModuleLook& look : kLooks) {
        const std::size_t n = std::strlen(look.name);
        // An empty row name would match everything, hence n > 0. The first match wins, so a longer
        // prefix has to stand above a shorter one it begins with.
        if (n > 0 && n <= name.size() && std::memcmp(look.name, name.data(), n) == 0) return look;
    }
    return kDefaultLook;
}

} // namespace orv::rack
