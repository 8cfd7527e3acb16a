// Foundation's user defaults: a persistent dictionary of property-list values per process.
//
// The standard defaults of a process live in $HOME/Library/Preferences/<program>.plist, one XML
// property list per host program. The file is read once, at first use; every change is written
// at once, atomically (a temporary file renamed over the old one), so the file is never seen
// half written and a crash loses nothing. Only property-list values (strings, numbers,
// booleans, data, arrays and dictionaries with string keys) can be stored.
//
// Folders are made only inside an existing home folder: without one (or for a file elsewhere
// whose folder is missing) the defaults live in memory only and writes report failure. A file
// that exists but cannot be read is reported on standard error and, at the first write, kept
// beside under "<file>.unreadable" (or "-2", "-3", ...) instead of being overwritten.
//
// All members may be called from any thread.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class UserDefaults {
public:
    // Defaults kept in the property-list file at `path` (read now; a missing or unreadable file
    // starts empty, an unreadable one with a warning).
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's defaults, made at first use from standardPath().
    static UserDefaults& standard();
    // $HOME/Library/Preferences/<name of the running program>.plist.
    static std::string standardPath();
    // Points the standard defaults at standardPath() again and reads that file afresh (tests
    // change HOME between cases). References to standard() stay valid.
    static void resetStandard();

    const std::string& path() const { return path_; }

    // Stores a copy of a property-list value; a null value removes the key. Returns false (and
    // stores nothing) for a value that is not a valid property list.
    bool setObject(const std::string& key, CFPropertyListRef value);
    // A new reference to the stored value (the caller releases it), or null.
    CFPropertyListRef copyObject(const std::string& key) const;
    void removeObject(const std::string& key);
    bool hasKey(const std::string& key) const;

    void setString(const std::string& key, const std::string& value);
    void setDouble(const std::string& key, double value);
    void setInteger(const std::string& key, long long value);
    void setBool(const std::string& key, bool value);

    // Typed reads. A number or a boolean converts to the numeric types and to bool (non-zero is
    // true); a string converts by its leading number, and "YES"/"true" read as true. Missing or
    // unconvertible values read as 0 / false.
    double doubleForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    // The stored string; nothing for a missing key or a value of another type.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A new reference to the stored dictionary (the caller releases it); null for a missing key
    // or a value of another type.
    CFDictionaryRef copyDictionaryForKey(const std::string& key) const;

    // A copy of every key and value (the caller releases it).
    CFDictionaryRef copyDictionaryRepresentation() const;
    std::vector<std::string> keys() const;

    // Writes the file now. Changes are already written as they happen; this reports whether
    // the last write succeeded.
    bool synchronize();

private:
    void load(); // with mutex_ held
    bool save(); // with mutex_ held

    std::string path_;
    mutable std::mutex mutex_;
    CFMutableDictionaryRef values_ = nullptr;
    bool lastWriteOk_ = true;
    bool keepUnreadable_ = false; // the file could not be read: move it aside before writing
};

} // namespace plat
