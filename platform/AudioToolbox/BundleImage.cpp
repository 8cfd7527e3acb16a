/*
 * Finds a class or function inside a bundle's shared object, loading that object on first need. A
 * class lookup turns the bundle folder into an executable path through its Info.plist, opens it,
 * resolves the bundle's lookup entry and calls it with the class name. Handles live in one
 * process-wide map keyed by path and guarded by one mutex, and a missing step yields null.
 */
#include <AudioToolbox/BundleImage.h>

#include <AudioToolbox/BundleInfo.h>
#include <AudioToolbox/BundleLoader.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include <map>
#include <mutex>

namespace plat {
namespace {

std::mutex& imageMutex() {
    static std::mutex m;
    return m;
}

// Allocated on the heap and not freed, so code still running at process exit can use the map.
// Callers hold imageMutex().
std::map<std::string, void*>& images() {
    static auto* loaded = new std::map<std::string, void*>();
    return *loaded;
}

} // namespace

void* openBundleImage(const std::string& path, std::string* why) {
    // Held through dlopen, so two threads asking for one path cannot both load it.
    std::lock_guard<std::mutex> lock(imageMutex());
    auto& loaded = images();
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        // Only successes are remembered, so a failed path is tried again on the next call.
        loaded.emplace(path, handle);
    } else if (why) {
        const char* error = dlerror();
        *why = error ? error : "cannot load " + path;
    }
    return handle;
}

void* bundleSymbol(const std::string& path, const char* symbol, std::string* why) {
    void* handle = openBundleImage(path, why);
    if (!handle || !symbol) return nullptr;
    // Only the bundle's own definition counts, not one of a library it links.
    void* address = dlsym(handle, symbol);
    if (!address) {
        if (why) *why = path + " does not define " + symbol;
        return nullptr;
    }
    // dlsym on a handle also searches the object's dependencies, so the file that holds the
    // address is compared with the handle's own file name.
    Dl_info found{};
    link_map* map = nullptr;
    if (!dladdr(address, &found) || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map ||
        !found.dli_fname || !map->l_name || std::strcmp(found.dli_fname, map->l_name) != 0) {
        return nullptr;
    }
    return address;
}

} // namespace plat

void* PlatBundleLookupClassAtPath(const char* bundlePath, const char* className) {
    if (!bundlePath || !className) return nullptr;
    auto info = plat::readBundleInfo(bundlePath);
    if (!info) return nullptr;
    auto lookup = reinterpret_cast<QuorvelBundleLookupClassFunction>(
        plat::bundleSymbol(info->executablePath, "QuorvelBundleLookupClass"));
    return lookup ? lookup(className) : nullptr;
}

void* PlatBundleLookupClass(CFURLRef bundleLocation, CFStringRef className) {
    if (!bundleLocation || !className) return nullptr;
    char path[4096];
    if (!CFURLGetFileSystemRepresentation(bundleLocation, true, reinterpret_cast<UInt8*>(path),
                                          sizeof path)) {
        return nullptr;
    }
    std::string name = plat::stringFromCF(className);
    if (name.empty()) return nullptr;
    return PlatBundleLookupClassAtPath(path, name.c_str());
}
