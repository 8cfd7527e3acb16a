/*
 * Keeps a dictionary in memory in step with a property-list file. The typed setters go through
 * setObject, which stores a private copy under the mutex and writes the whole file; the typed
 * getters take a retained value from copyObject and convert it once the lock is released. load and
 * save expect the mutex to be held, and it is not recursive, so code holding it must not call a
 * public method that locks.
 */
#include "AppKit/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "AppKit/FileManager.h"

namespace plat {
namespace {

// A CF string for a key; null for text that is not valid UTF-8.
CFStringRef createKey(const std::string& key) {
    return CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
}

std::string toStdString(CFStringRef s) {
    // CF may decline to give a direct pointer, so the copy below has to serve as well. Its buffer
    // has the worst-case size plus a terminator and is then cut to the real length.
    if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8)) return p;
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8);
    std::string out(static_cast<size_t>(size) + 1, '\0');
    if (!CFStringGetCString(s, out.data(), size + 1, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// With the CF type callbacks the dictionary retains its keys and values and compares keys by
// content, which is why callers release their own references after storing.
CFMutableDictionaryRef createEmpty() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

// Numeric reading shared by the typed getters: numbers, booleans and numeric strings.
bool numericValue(CFTypeRef value, double* out) {
    // Null and types such as arrays or data give false and leave *out untouched.
    if (!value) return false;
    CFTypeID type = CFGetTypeID(value);
    if (type == CFNumberGetTypeID()) {
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, out);
        return true;
    }
    if (type == CFBooleanGetTypeID()) {
        *out = CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? 1.0 : 0.0;
        return true;
    }
    if (type == CFStringGetTypeID()) {
        // A string always counts as convertible: strtod reads a leading number and gives 0 when
        // there is none, so "12px" is 12 and "yes", which does not match the exact "YES", is 0.
        std::string text = toStdString(static_cast<CFStringRef>(value));
        if (text == "YES" || text == "true") {
            *out = 1.0;
            return true;
        }
        *out = std::strtod(text.c_str(), nullptr);
        return true;
    }
    return false;
}

std::string programName() {
    const char* name = program_invocation_short_name;
    return name && *name ? name : "quorvel";
}

void warn(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName().c_str(), message.c_str());
}

// Whether `folder` exists, or can be made inside the user's home folder as it stands: nothing is
// created outside an existing home (a missing home, or a folder elsewhere, is not made).
bool folderReady(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    const std::filesystem::path home = FileManager::homeDirectory();
    if (!std::filesystem::is_directory(home, ec)) return false;
    // Compares the path text without resolving links. With the home /home/a, /home/a/Library gives
    // "Library" and passes, while /home/b gives "../b" and is refused; the result is empty when
    // the two have no common root.
    const auto inside = folder.lexically_normal().lexically_relative(home.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") return false;
    return FileManager::defaultManager().createDirectory(folder.string(), true);
}

// A free name beside `path` for keeping a file that could not be read.
std::string keptName(const std::string& path) {
    std::error_code ec;
    // Links are not followed, so a dangling link also counts as a name in use. The order is
    // x.plist.unreadable, then x.plist.unreadable-2, then -3.
    std::string name = path + ".unreadable";
    for (int n = 2;
         std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;
         ++n)
        name = path + ".unreadable-" + std::to_string(n);
    return name;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    std::lock_guard lock(mutex_);
    load();
}

UserDefaults::~UserDefaults() {
    if (values_) CFRelease(values_);
}

UserDefaults& UserDefaults::standard() {
    // Made once and never destroyed: other statics may still use it while the process exits.
    static UserDefaults* defaults = new UserDefaults(standardPath());
    return *defaults;
}

std::string UserDefaults::standardPath() {
    return (std::filesystem::path(FileManager::defaultManager().userLibraryDirectory()) /
            "Preferences" / (programName() + ".plist"))
        .string();
}

void UserDefaults::resetStandard() {
    UserDefaults& defaults = standard();
    // The reload discards what is in memory, including settings that an earlier failed write left
    // out of the file.
    std::lock_guard lock(defaults.mutex_);
    defaults.path_ = standardPath();
    defaults.load();
}

// Also runs on a live object, so the old dictionary and both flags are cleared first.
void UserDefaults::load() {
    if (values_) CFRelease(values_);
    values_ = nullptr;
    lastWriteOk_ = true;
    keepUnreadable_ = false;
    std::error_code ec;
    // Tells a missing file, which quietly starts empty, from one that is there but yields no
    // dictionary.
    const bool present =
        std::filesystem::symlink_status(path_, ec).type() != std::filesystem::file_type::not_found;
    if (auto bytes = FileManager::defaultManager().contentsAtPath(path_)) {
        CFDataRef data = CFDataCreate(nullptr, bytes->data(), static_cast<CFIndex>(bytes->size()));
        CFPropertyListRef plist =
            CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease(data);
        // A list whose root is an array or a string is treated like a damaged file. The values
        // were parsed as immutable, so only the top level of this copy can change.
        if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
            values_ =
                CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
        if (plist) CFRelease(plist);
    }
    if (!values_ && present) {
        // Kept, not overwritten: the first write moves it aside.
        keepUnreadable_ = true;
        warn("the preferences file " + path_ +
             " cannot be read: its settings are not used, and it is kept when settings are "
             "next saved");
    }
    if (!values_) values_ = createEmpty();
}

// The order protects the old file: the data is built first, then the folder is checked, then an
// unreadable file is moved aside, and the write happens only if all of that succeeded.
bool UserDefaults::save() {
    CFDataRef data =
        CFPropertyListCreateData(nullptr, values_, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data) return lastWriteOk_ = false;
    FileManager& files = FileManager::defaultManager();
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    bool ok = folder.empty() || folderReady(folder);
    if (ok && keepUnreadable_) {
        const std::string kept = keptName(path_);
        // ENOENT means the file has disappeared since it was loaded, so nothing is left to
        // overwrite. After another error the flag stays set and the next save tries the move
        // again.
        ok = std::rename(path_.c_str(), kept.c_str()) == 0 || errno == ENOENT;
        if (ok) {
            keepUnreadable_ = false;
            warn("the unreadable preferences file is kept as " + kept);
        } else {
            warn("the unreadable preferences file " + path_ +
                 " cannot be moved aside: settings are not saved");
        }
    }
    ok = ok && files.writeAtomically(path_, CFDataGetBytePtr(data),
                                     static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return lastWriteOk_ = ok;
}

// The result says whether the value was accepted into memory, not whether the file was written;
// synchronize reports that.
bool UserDefaults::setObject(const std::string& key, CFPropertyListRef value) {
    if (!value) {
        removeObject(key);
        return true;
    }
    if (!CFPropertyListIsValid(value, kCFPropertyListXMLFormat_v1_0)) return false;
    CFStringRef cfKey = createKey(key);
    if (!cfKey) return false;
    // A deep, immutable copy, so a caller who later changes a mutable array or dictionary does not
    // alter the stored value.
    CFPropertyListRef copy = CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListImmutable);
    bool ok = copy != nullptr;
    if (ok) {
        std::lock_guard lock(mutex_);
        CFDictionarySetValue(values_, cfKey, copy);
        save();
        CFRelease(copy);
    }
    CFRelease(cfKey);
    return ok;
}

CFPropertyListRef UserDefaults::copyObject(const std::string& key) const {
    CFStringRef cfKey = createKey(key);
    if (!cfKey) return nullptr;
    std::lock_guard lock(mutex_);
    CFPropertyListRef value = CFDictionaryGetValue(values_, cfKey);
    CFRelease(cfKey);
    // Retained while the lock is held; otherwise another thread could replace the key and free the
    // value before the caller gets it.
    return value ? CFRetain(value) : nullptr;
}

void UserDefaults::removeObject(const std::string& key) {
    CFStringRef cfKey = createKey(key);
    if (!cfKey) return;
    std::lock_guard lock(mutex_);
    // Removing a key that is not there does not rewrite the file.
    if (CFDictionaryContainsKey(values_, cfKey)) {
        CFDictionaryRemoveValue(values_, cfKey);
        save();
    }
    CFRelease(cfKey);
}

bool UserDefaults::hasKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    if (value) CFRelease(value);
    return value != nullptr;
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    CFStringRef s = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
    // Text that is not valid UTF-8 is dropped and the key keeps its earlier value.
    if (!s) return;
    setObject(key, s);
    CFRelease(s);
}

void UserDefaults::setDouble(const std::string& key, double value) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
    setObject(key, n);
    CFRelease(n);
}

void UserDefaults::setInteger(const std::string& key, long long value) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberLongLongType, &value);
    setObject(key, n);
    CFRelease(n);
}

void UserDefaults::setBool(const std::string& key, bool value) {
    // The two boolean constants are shared CF objects that were not created here, so nothing is
    // released.
    setObject(key, value ? kCFBooleanTrue : kCFBooleanFalse);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    double out = 0;
    if (!numericValue(value, &out)) out = 0;
    // A missing key leaves value null, which CFRelease does not accept.
    if (value) CFRelease(value);
    return out;
}

long long UserDefaults::integerForKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    long long out = 0;
    // Stored integers skip the double route, which is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (value && CFGetTypeID(value) == CFNumberGetTypeID() &&
        !CFNumberIsFloatType(static_cast<CFNumberRef>(value))) {
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberLongLongType, &out);
    } else {
        double d = 0;
        // Converting a double that does not fit is undefined in C++, so the limits lie just inside
        // ±2^63 (about 9.22e18) and values beyond them read as 0. Fractions are cut towards zero:
        // 3.9 gives 3 and -3.9 gives -3.
        if (numericValue(value, &d) && std::isfinite(d) && d > -9.2e18 && d < 9.2e18)
            out = static_cast<long long>(d);
    }
    if (value) CFRelease(value);
    return out;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    double d = 0;
    // The string "0.5" is true, while "0" and "NO" are false.
    bool out = numericValue(value, &d) && d != 0;
    if (value) CFRelease(value);
    return out;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    std::optional<std::string> out;
    if (value && CFGetTypeID(value) == CFStringGetTypeID())
        out = toStdString(static_cast<CFStringRef>(value));
    if (value) CFRelease(value);
    return out;
}

CFDictionaryRef UserDefaults::copyDictionaryForKey(const std::string& key) const {
    CFPropertyListRef value = copyObject(key);
    // On a match the reference from copyObject passes to the caller; on a mismatch it must be
    // released here or it would leak.
    if (value && CFGetTypeID(value) != CFDictionaryGetTypeID()) {
        CFRelease(value);
        return nullptr;
    }
    return static_cast<CFDictionaryRef>(value);
}

CFDictionaryRef UserDefaults::copyDictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    // A shallow copy: later changes to the defaults do not show in it, and the values it shares
    // with the store are immutable.
    return CFDictionaryCreateCopy(nullptr, values_);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    // Count and keys are read under one lock, so the array fits exactly. The keys come in no
    // particular order.
    CFIndex count = CFDictionaryGetCount(values_);
    std::vector<const void*> keys(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(values_, keys.data(), nullptr);
    std::vector<std::string> out;
    for (const void* k : keys)
        if (k && CFGetTypeID(k) == CFStringGetTypeID())
            out.push_back(toStdString(static_cast<CFStringRef>(k)));
    return out;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Writes even when nothing has changed, so it can retry after a failed save.
    return save();
}

} // namespace plat
