// The process-wide component registry: in-process registrations and the
// bundles found on the search path, and the life of component instances.
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/BundleImage.h>
#include <AudioToolbox/BundleInfo.h>
#include <AudioToolbox/ComponentInstance.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The record an AudioComponent handle points to. The registry creates it, owns it and does not
// free it, so a handle stays usable after its bundle has left the search results.
struct OpaqueAudioComponent {
    AudioComponentDescription desc{};
    std::string name;
    UInt32 version = 0;
    // In-process components carry their factory; bundle components resolve it
    // from their shared object on first use.
    AudioComponentFactoryFunction factory = nullptr;
    std::string bundlePath; // empty for in-process registrations
    std::string executablePath;
    std::string factorySymbol;
    std::string loadError; // why the bundle last failed to load
};

namespace plat {
namespace {

namespace fs = std::filesystem;

// Holds the known components and answers searches over them. Public methods take the mutex and
// private ones expect it to be held already; the mutex is not recursive, so a private method must
// not call a public one. Bundles are scanned lazily by the first search or count, and again after
// the fallback folder changes.
class Registry {
public:
    static Registry& shared() {
        // Never destroyed: components must outlive every instance and bundle.
        static auto* registry = new Registry();
        return *registry;
    }

    // Does not look for duplicates: registering the same description twice gives two components,
    // found in that order. No scan is triggered either.
    AudioComponent add(const AudioComponentDescription& desc, std::string name, UInt32 version,
                       AudioComponentFactoryFunction factory) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto* c = make();
        c->desc = desc;
        c->name = std::move(name);
        c->version = version;
        c->factory = factory;
        registered_.push_back(c);
        return c;
    }

    void rescan() {
        std::lock_guard<std::mutex> lock(mutex_);
        scanLocked();
    }

    void setFallbackFolder(std::string folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder == fallback_) return;
        fallback_ = std::move(folder);
        // The old bundle list stays in place until the next search or count replaces it. Setting
        // the same folder again returns earlier and costs no scan.
        scanned_ = false;
    }

    std::vector<std::string> searchFolders() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return searchPathLocked();
    }

    // Returns the first match behind `after`, or the first of all when `after` is null, so a
    // caller walks the matches by passing each result back in.
    AudioComponent findNext(AudioComponent after, const AudioComponentDescription* desc) {
        std::lock_guard<std::mutex> lock(mutex_);
        ensureScanned();
        // Built afresh on each call, so a walk interrupted by a rescan goes on from the
        // component's new position.
        auto order = orderLocked();
        auto it = order.begin();
        if (after) {
            it = std::find(order.begin(), order.end(), after);
            // The component's bundle vanished in a rescan, so there is no position to continue
            // from and the walk ends.
            if (it == order.end()) return nullptr;
            ++it;
        }
        for (; it != order.end(); ++it) {
            if (matches((*it)->desc, desc)) return *it;
        }
        return nullptr;
    }

    UInt32 count(const AudioComponentDescription* desc) {
        std::lock_guard<std::mutex> lock(mutex_);
        ensureScanned();
        auto order = orderLocked();
        return static_cast<UInt32>(std::count_if(order.begin(), order.end(),
                                                 [&](auto* c) { return matches(c->desc, desc); }));
    }

    // The factory of a component, loading its bundle on first use.
    AudioComponentFactoryFunction factory(AudioComponent c) {
        std::string path, symbol;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Covers in-process components, which have no executable path, and bundles already
            // resolved. The component must not be null.
            if (c->factory || c->executablePath.empty()) return c->factory;
            // Copied under the lock because they are used below after it is released.
            path = c->executablePath;
            symbol = c->factorySymbol;
        }
        // Loading runs the bundle's initialisers: keep the registry unlocked.
        std::string why;
        auto f = reinterpret_cast<AudioComponentFactoryFunction>(
            bundleSymbol(path, symbol.c_str(), &why));
        std::lock_guard<std::mutex> lock(mutex_);
        // Two threads may both get this far for one component; the image is opened only once, so
        // they store the same address. A failure leaves the factory null, and the next request
        // tries to load again.
        if (f) c->factory = f;
        // Success clears the message of an earlier failure.
        c->loadError = f ? std::string() : why;
        return f;
    }

    std::string loadError(AudioComponent c) {
        std::lock_guard<std::mutex> lock(mutex_);
        return c->loadError;
    }

private:
    // Tells whether a component satisfies a search; a null description accepts everything.
    static bool matches(const AudioComponentDescription& have,
                        const AudioComponentDescription* want) {
        if (!want) return true;
        // Zero is a wildcard only on the wanted side.
        auto field = [](OSType h, OSType w) { return w == 0 || h == w; };
        // Flags count only where the mask has bits. Bundle entries carry flags of 0, so asking for
        // flags 2 with mask 2 finds none of them, while mask 0 ignores flags altogether.
        return field(have.componentType, want->componentType) &&
               field(have.componentSubType, want->componentSubType) &&
               field(have.componentManufacturer, want->componentManufacturer) &&
               (have.componentFlags & want->componentFlagsMask) ==
                   (want->componentFlags & want->componentFlagsMask);
    }

    // Each record has its own allocation, so its address holds while the storage grows.
    OpaqueAudioComponent* make() {
        storage_.push_back(std::make_unique<OpaqueAudioComponent>());
        return storage_.back().get();
    }

    // In-process registrations first, in registration order, then bundles in
    // search-path order.
    std::vector<OpaqueAudioComponent*> orderLocked() const {
        std::vector<OpaqueAudioComponent*> order = registered_;
        order.insert(order.end(), bundles_.begin(), bundles_.end());
        return order;
    }

    void ensureScanned() {
        if (!scanned_) scanLocked();
    }

    // An empty variable counts as unset, which is what lets the fallback folder in.
    static bool componentPathSet() {
        const char* list = std::getenv("AU_COMPONENT_PATH");
        return list && *list;
    }

    // The folders of AU_COMPONENT_PATH, the user's folder, the system's folder, and the fallback
    // folder when AU_COMPONENT_PATH is unset or empty.
    std::vector<std::string> searchPathLocked() const {
        std::vector<std::string> dirs;
        if (componentPathSet()) {
            const std::string s = std::getenv("AU_COMPONENT_PATH");
            // Empty pieces are skipped: "/a::/b" gives "/a" from 0 to 2, nothing at 3, then "/b"
            // from 4 to 6. Start then becomes 7, past the size, and the loop ends.
            size_t start = 0;
            while (start <= s.size()) {
                size_t end = s.find(':', start);
                if (end == std::string::npos) end = s.size();
                if (end > start) dirs.push_back(s.substr(start, end - start));
                start = end + 1;
            }
        }
        if (const char* home = std::getenv("HOME"); home && *home) {
            dirs.push_back(std::string(home) + "/Library/Audio/Plug-Ins/Components");
        }
        dirs.push_back("/Library/Audio/Plug-Ins/Components");
        // Must stay last: scanLocked() recognises the fallback folder by its position at the end
        // of the list.
        if (!componentPathSet() && !fallback_.empty()) dirs.push_back(fallback_);
        return dirs;
    }

    // Compares the three identifying codes and leaves flags out, so a fallback copy that differs
    // only in flags, name or version still counts as the same component.
    static bool sameComponent(const AudioComponentDescription& a,
                              const AudioComponentDescription& b) {
        return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
               a.componentManufacturer == b.componentManufacturer;
    }

    // The `.component` folders of one directory, sorted by name.
    static std::vector<std::string> bundlesIn(const std::string& dir) {
        std::vector<std::string> found;
        // With error codes instead of exceptions, a folder that does not exist simply yields
        // nothing, and an error midway ends the loop with what was found so far.
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            std::error_code typeError;
            if (p.extension() == ".component" && fs::is_directory(p, typeError)) {
                found.push_back(p.filename().string());
            }
        }
        // Directory iteration has no defined order; sorting makes the search order repeatable.
        std::sort(found.begin(), found.end());
        for (auto& name : found)
            name = dir + "/" + name;
        return found;
    }

    // Builds the new list aside and puts it in place at the end. Components whose bundles are gone
    // drop out of the list but remain in storage_, where reuseOrMake() finds them if the bundle
    // returns.
    void scanLocked() {
        scanned_ = true;
        std::vector<OpaqueAudioComponent*> next;
        std::vector<std::string> seenDirs;
        const auto dirs = searchPathLocked();
        const bool withFallback = !componentPathSet() && !fallback_.empty();
        for (size_t i = 0; i < dirs.size(); ++i) {
            const std::string& dir = dirs[i];
            const bool fallback = withFallback && i + 1 == dirs.size();
            std::error_code ec;
            // Resolves symbolic links and dot segments, and accepts paths that do not exist, so a
            // folder listed under two spellings is scanned only once, at its first place.
            std::string key = fs::weakly_canonical(dir, ec).string();
            if (ec) key = dir;
            if (std::find(seenDirs.begin(), seenDirs.end(), key) != seenDirs.end()) continue;
            seenDirs.push_back(key);
            for (const auto& bundle : bundlesIn(dir)) {
                auto info = readBundleInfo(bundle);
                if (!info) continue;
                // Outside the fallback folder, components with equal codes are all kept, and the
                // one from the earlier folder is found first.
                for (const auto& entry : info->components) {
                    // The fallback folder adds only what no folder before it holds.
                    if (fallback && std::any_of(next.begin(), next.end(), [&](auto* c) {
                            return sameComponent(c->desc, entry.desc);
                        }))
                        continue;
                    next.push_back(reuseOrMake(absoluteBundlePath(bundle), *info, entry));
                }
            }
        }
        bundles_ = std::move(next);
    }

    // A component found again keeps its identity, so handles a host holds
    // stay meaningful across rescans.
    static std::string absoluteBundlePath(const std::string& bundle) {
        // Resolves a relative search folder against the current directory: with /w as that
        // directory, "p/../q/A.component" becomes "/w/q/A.component". If that fails, the path is
        // normalised as it was found.
        std::error_code ec;
        const fs::path absolute = fs::absolute(bundle, ec);
        return (ec ? fs::path(bundle) : absolute).lexically_normal().string();
    }

    OpaqueAudioComponent* reuseOrMake(const std::string& bundlePath, const BundleInfo& info,
                                      const BundleComponentEntry& entry) {
        // In-process records sit in the same storage but have an empty executable path, so they
        // cannot match a bundle entry.
        for (auto& c : storage_) {
            if (c->executablePath == info.executablePath &&
                c->factorySymbol == entry.factoryFunction &&
                std::memcmp(&c->desc, &entry.desc, sizeof entry.desc) == 0) {
                // Only the name and version are refreshed. A factory resolved earlier is kept, in
                // line with images that stay loaded for the life of the process.
                c->name = entry.name;
                c->version = entry.version;
                return c.get();
            }
        }
        auto* c = make();
        c->desc = entry.desc;
        c->name = entry.name;
        c->version = entry.version;
        c->bundlePath = bundlePath;
        c->executablePath = info.executablePath;
        c->factorySymbol = entry.factoryFunction;
        return c;
    }

    // Guards the members below as well as the factory and load error of each component.
    mutable std::mutex mutex_;
    bool scanned_ = false;
    std::string fallback_;
    // Owns every component, and entries are only ever added. The two lists below point into it.
    std::deque<std::unique_ptr<OpaqueAudioComponent>> storage_;
    std::vector<OpaqueAudioComponent*> registered_;
    std::vector<OpaqueAudioComponent*> bundles_;
};

} // namespace
} // namespace plat

using plat::Registry;

AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc) {
    return Registry::shared().findNext(inComponent, inDesc);
}

UInt32 AudioComponentCount(const AudioComponentDescription* inDesc) {
    return Registry::shared().count(inDesc);
}

OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName) {
    if (!inComponent || !outName) return paramErr;
    *outName = CFStringCreateWithCString(nullptr, inComponent->name.c_str(), kCFStringEncodingUTF8);
    return *outName ? noErr : memFullErr;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc) {
    if (!inComponent || !outDesc) return paramErr;
    *outDesc = inComponent->desc;
    return noErr;
}

CFURLRef PlatAudioComponentCopyBundleURL(AudioComponent inComponent) {
    // An empty path marks an in-process registration, which has no bundle to report.
    if (!inComponent || inComponent->bundlePath.empty()) return nullptr;
    const std::string& path = inComponent->bundlePath;
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

CFStringRef PlatAudioComponentCopyLoadError(AudioComponent inComponent) {
    if (!inComponent) return nullptr;
    // Fetched through the registry because factory() may be rewriting the message on another
    // thread.
    const std::string why = Registry::shared().loadError(inComponent);
    return why.empty() ? nullptr
                       : CFStringCreateWithCString(nullptr, why.c_str(), kCFStringEncodingUTF8);
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion) {
    if (!inComponent || !outVersion) return paramErr;
    *outVersion = inComponent->version;
    return noErr;
}

// Resolves the factory, lets it build the plug-in, then opens it with a fresh instance record. The
// output is cleared first and set only after Open succeeds, so a failing call leaves null there
// whenever the pointer itself is valid.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent,
                                   AudioComponentInstance* outInstance) {
    if (!outInstance) return paramErr;
    *outInstance = nullptr;
    if (!inComponent) return paramErr;
    AudioComponentFactoryFunction factory = Registry::shared().factory(inComponent);
    if (!factory) return kAudioUnitErr_InvalidFile;
    // The factory takes a non-const pointer, so it gets a copy and cannot alter the registry's
    // description.
    AudioComponentDescription desc = inComponent->desc;
    AudioComponentPlugInInterface* plugin = factory(&desc);
    // Both calls are required up front, since an instance without Close could not be disposed of.
    if (!plugin || !plugin->Open || !plugin->Close) return kAudioUnitErr_FailedInitialization;
    auto* instance = new ComponentInstanceRecord{plugin, inComponent};
    OSStatus status = plugin->Open(plugin, instance);
    if (status != noErr) {
        // Close also runs after a failed Open, and the caller receives the status of Open, not
        // that of Close.
        plugin->Close(plugin);
        delete instance;
        return status;
    }
    *outInstance = instance;
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    if (!inInstance) return badComponentInstance;
    // The record is deleted after Close because the plug-in was handed it in Open and may still
    // use it while closing. The instance is gone even when Close reports an error, so it must not
    // be disposed of again.
    OSStatus status = inInstance->plugin->Close(inInstance->plugin);
    delete inInstance;
    return status;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) {
    return inInstance ? inInstance->component : nullptr;
}

// The description and name are copied, so the caller may release both afterwards. There is no
// matching call to unregister.
AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                      UInt32 inVersion, AudioComponentFactoryFunction inFactory) {
    if (!inDesc || !inName || !inFactory) return nullptr;
    return Registry::shared().add(*inDesc, plat::stringFromCF(inName), inVersion, inFactory);
}

void PlatAudioComponentRescan(void) {
    Registry::shared().rescan();
}

void PlatAudioComponentSetFallbackFolder(const char* folder) {
    Registry::shared().setFallbackFolder(folder ? folder : "");
}

// Lists the folders as the environment and fallback stand now, without scanning them or checking
// that they exist. The caller releases the array.
CFArrayRef PlatAudioComponentCopySearchFolders(void) {
    CFMutableArrayRef folders = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const auto& folder : Registry::shared().searchFolders()) {
        CFStringRef text =
            CFStringCreateWithCString(nullptr, folder.c_str(), kCFStringEncodingUTF8);
        // A folder name that cannot be made into a UTF-8 string is left out of the list.
        if (!text) continue;
        CFArrayAppendValue(folders, text);
        // The array retains what it holds, so this drops only the local reference.
        CFRelease(text);
    }
    return folders;
}
