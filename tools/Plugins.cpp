/*
 * Lists the registered audio components as Plugin values, finds one by name or subtype code, and
 * sets and describes the folders where bundles are looked for. The folder functions return nothing
 * to pass on: they change process-wide state, namely the AU_COMPONENT_PATH variable and the
 * fallback folder. The commands therefore set up folders before they ask for plug-ins. No list is
 * cached here; findPlugin() walks the components anew through installedPlugins() on each call.
 */
#include "Plugins.h"

#include "CFUtil.h"
#include "Errors.h"
#include "FourCC.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace quorvel {

namespace {

std::string lower(std::string s) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 can have as plain char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Empty when the component has no bundle URL; the list command shows such a component as "(in
// process)".
std::string bundlePathOf(AudioComponent c) {
    auto url = adopt(PlatAudioComponentCopyBundleURL(c));
    if (!url) return {};
    return toString(adopt(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)).get());
}

} // namespace

// The prefix is compared without regard to case. The name must be longer than the prefix, so a
// name that is just the prefix is returned whole and not as an empty string.
std::string Plugin::shortName() const {
    const std::string prefix = kNamePrefix;
    if (name.size() > prefix.size() && lower(name.substr(0, prefix.size())) == lower(prefix))
        return name.substr(prefix.size());
    return name;
}

// The given folders go in front of those already in the variable, in their own order: "a" and "b"
// before an old value "c" give "a:b:c". The variable is set only after every folder has passed its
// checks, so a throw leaves it as it was.
void addComponentFolders(const std::vector<std::string>& folders) {
    if (folders.empty()) return;
    std::string path;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            throw InputError("no such folder: " + folder);
        // The colon separates folders in the variable, so a folder containing one would be read as
        // two.
        if (folder.find(':') != std::string::npos)
            throw InputError("a component folder may not contain ':': " + folder);
        path += (path.empty() ? "" : ":") + folder;
    }
    // An empty old value is treated like an unset one; otherwise the path would end in a stray
    // colon.
    if (const char* old = std::getenv("AU_COMPONENT_PATH"); old && *old) {
        path += ':';
        path += old;
    }
    setenv("AU_COMPONENT_PATH", path.c_str(), 1);
}

// Finds the build's component folder relative to the executable, not the working directory. When
// the link cannot be read or the folder does not exist, it returns quietly and sets no fallback.
void useBuildComponentFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path folder = (self.parent_path() / QUORVEL_BUILD_COMPONENTS).lexically_normal();
    if (fs::is_directory(folder, ec)) PlatAudioComponentSetFallbackFolder(folder.c_str());
}

std::string searchedFoldersHelp() {
    std::string text = "Folders searched, in order:\n";
    auto folders = adopt(PlatAudioComponentCopySearchFolders());
    for (CFIndex i = 0; i < CFArrayGetCount(folders.get()); ++i)
        text += "  " +
                toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders.get(), i))) + "\n";
    return text + "Name a folder of bundles with --components DIR or AU_COMPONENT_PATH, or copy "
                  "a build's bundles\ninto your own folder with \"cmake --install build\".\n";
}

std::vector<Plugin> installedPlugins() {
    std::vector<Plugin> plugins;
    AudioComponent c = nullptr;
    // Each search continues after the component found last; the initial null starts from the
    // beginning, and a null result ends the loop.
    while ((c = AudioComponentFindNext(c, nullptr))) {
        Plugin p;
        p.component = c;
        // The position in this enumeration, taken before the push, so the first plug-in has index
        // 0.
        p.index = plugins.size();
        AudioComponentGetDescription(c, &p.desc);
        AudioComponentGetVersion(c, &p.version);
        CFStringRef name = nullptr;
        // When the name cannot be copied, the plug-in is still listed, with an empty name.
        if (AudioComponentCopyName(c, &name) == noErr) p.name = toString(adopt(name).get());
        p.bundlePath = bundlePathOf(c);
        plugins.push_back(std::move(p));
    }
    return plugins;
}

// The first match in enumeration order wins, whichever way it matches. Names, short or full, are
// compared without regard to case, but a four-character code is parsed from the query as typed, so
// its case counts.
Plugin findPlugin(const std::string& query) {
    const std::string wanted = lower(query);
    OSType code = 0;
    const bool isCode = parseFourCC(query, code);
    for (auto& p : installedPlugins()) {
        if (lower(p.shortName()) == wanted || lower(p.name) == wanted ||
            (isCode && p.desc.componentSubType == code))
            return p;
    }
    throw InputError("no installed plug-in named \"" + query +
                     "\" (see \"quorvel list\" for the installed ones)");
}

} // namespace quorvel
