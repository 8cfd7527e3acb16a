/*
 * Turns a bundle folder into the path of its shared object and the list of components it declares.
 * The plist is read whole and parsed, then the executable name is settled, and only then are the
 * component entries read one by one. Values looked up in the dictionary are borrowed from it, so
 * everything kept is copied into standard strings and integers before the plist is released.
 */
#include <AudioToolbox/BundleInfo.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace plat {
namespace {

// A four-character code from a string of exactly four bytes.
std::optional<OSType> fourCharCode(CFTypeRef value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
    std::string s = stringFromCF(static_cast<CFStringRef>(value));
    // Counts UTF-8 bytes, not characters, so four letters with one accented among them are
    // rejected.
    if (s.size() != 4) return std::nullopt;
    // The first byte ends up highest: "abcd" becomes 0x61626364. Reading the bytes as unsigned
    // keeps values above 0x7F from sign-extending over the earlier ones.
    OSType code = 0;
    for (unsigned char c : s)
        code = (code << 8) | c;
    return code;
}

std::optional<std::string> stringValue(CFDictionaryRef dict, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
    return stringFromCF(static_cast<CFStringRef>(value));
}

// The result is not retained and lives only as long as the dictionary; null means the key is
// absent.
CFTypeRef value(CFDictionaryRef dict, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    return v;
}

// One bad or missing required field drops the entire entry, so a returned entry has all three
// codes, a name and a factory symbol. The name may be empty, the factory symbol may not.
std::optional<BundleComponentEntry> readEntry(CFTypeRef item) {
    if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) return std::nullopt;
    auto dict = static_cast<CFDictionaryRef>(item);
    BundleComponentEntry entry;
    auto type = fourCharCode(value(dict, "type"));
    auto subtype = fourCharCode(value(dict, "subtype"));
    auto manufacturer = fourCharCode(value(dict, "manufacturer"));
    auto name = stringValue(dict, "name");
    auto factory = stringValue(dict, "factoryFunction");
    if (!type || !subtype || !manufacturer || !name || !factory || factory->empty()) {
        return std::nullopt;
    }
    entry.desc.componentType = *type;
    entry.desc.componentSubType = *subtype;
    entry.desc.componentManufacturer = *manufacturer;
    entry.name = *name;
    entry.factoryFunction = *factory;
    // The version is optional and stays 0 when absent, but one that is present and malformed
    // rejects the entry.
    if (CFTypeRef v = value(dict, "version")) {
        // Read as 64 bits so the range check sees the real number: 4294967296 is refused here,
        // where a 32-bit conversion would wrap it to 0.
        SInt64 version = -1;
        if (CFGetTypeID(v) != CFNumberGetTypeID() ||
            !CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &version) ||
            version < 0 || version > std::numeric_limits<UInt32>::max()) {
            return std::nullopt;
        }
        entry.version = static_cast<UInt32>(version);
    }
    return entry;
}

// Keeps the executable name from pointing outside the architecture folder, since it is pasted into
// a path.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Default executable name: "/x/Foo.component/" loses its slash, then its folder, then its
// extension, giving "Foo". A name without the extension is returned whole.
std::string bundleStem(const std::string& bundlePath) {
    std::string path = bundlePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string base = path.substr(path.find_last_of('/') + 1);
    const std::string ext = ".component";
    if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0) {
        base.resize(base.size() - ext.size());
    }
    return base;
}

} // namespace

const char* bundleArchFolder() {
#if defined(__x86_64__)
    return "Linux-x86_64";
#elif defined(__aarch64__)
    return "Linux-aarch64";
#else
#error "unsupported architecture"
#endif
}

std::string stringFromCF(CFStringRef s) {
    if (!s) return {};
    // Room for the worst-case UTF-8 length plus the terminator; the string is cut to its real
    // length after the conversion.
    CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8)) return {};
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<BundleInfo> readBundleInfo(const std::string& bundlePath) {
    std::ifstream file(bundlePath + "/Contents/Info.plist", std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef plist = data ? CFPropertyListCreateWithData(
                                         nullptr, data, kCFPropertyListImmutable, nullptr, nullptr)
                                   : nullptr;
    if (data) CFRelease(data);
    if (!plist) return std::nullopt;

    std::optional<BundleInfo> info;
    if (CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(plist);
        std::string executable = bundleStem(bundlePath);
        bool validExecutable = true;
        // Presence is tested apart from type, so a key holding something other than a string makes
        // the bundle invalid instead of falling back to the folder's name.
        if (value(dict, "CFBundleExecutable")) {
            auto name = stringValue(dict, "CFBundleExecutable");
            validExecutable = name.has_value() && isPlainFileName(*name);
            if (validExecutable) executable = *name;
        }
        // The folder-derived default needs the check too: a bundle path of "/" leaves an empty
        // stem.
        if (validExecutable && isPlainFileName(executable)) {
            info.emplace();
            info->executablePath =
                bundlePath + "/Contents/" + bundleArchFolder() + "/" + executable + ".so";
            // A missing or mistyped list still gives a valid result with no components, which is
            // enough for class lookup because that needs only the executable path.
            CFTypeRef list = value(dict, "AudioComponents");
            if (list && CFGetTypeID(list) == CFArrayGetTypeID()) {
                auto array = static_cast<CFArrayRef>(list);
                for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
                    if (auto entry = readEntry(CFArrayGetValueAtIndex(array, i))) {
                        info->components.push_back(std::move(*entry));
                    }
                }
            }
        }
    }
    CFRelease(plist);
    return info;
}

} // namespace plat
