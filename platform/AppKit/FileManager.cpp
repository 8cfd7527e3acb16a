/*
 * Implements file operations on POSIX calls and std::filesystem, reporting failure through return
 * values and an optional error text. Writing and trashing both prepare their data first and make
 * the change visible with a rename, undoing their temporary files when a step fails. The trash and
 * Library paths are derived from the home folder on each call, so a change of HOME takes effect at
 * once. The only shared state is the replaceable default manager, guarded by a mutex.
 */
#include "AppKit/FileManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {
namespace {

std::mutex gManagerMutex;
std::shared_ptr<FileManager> gManager;

void setError(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
}

// write() may accept only part of the data, so the loop advances by what was taken; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const void* bytes, size_t length) {
    auto* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Bytes of a path as the trash info file stores them: URL escaping (RFC 2396), with "/" kept.
std::string escapeTrashPath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.!~*'()", c)) {
            out += static_cast<char>(c);
        } else {
            // Each other byte becomes two hex digits: a space (0x20) gives "%20", and a two-byte
            // UTF-8 character gives two escapes.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string localDeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// The n-th candidate name in the trash for an item called `base`: the name itself, then
// "stem 2.ext", "stem 3.ext", ... so the extension survives.
std::string trashCandidate(const std::string& base, int n) {
    if (n < 2) return base;
    size_t dot = base.rfind('.');
    // A leading dot is not an extension: ".profile" becomes ".profile 2", while "a.tar.gz" becomes
    // "a.tar 2.gz".
    if (dot == std::string::npos || dot == 0) return base + " " + std::to_string(n);
    return base.substr(0, dot) + " " + std::to_string(n) + base.substr(dot);
}

// Copies a regular file, keeping its mode; used when the trash is on another file system.
bool copyRegularFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    // With no options set, an existing destination is an error and is not overwritten.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    return !ec;
}

} // namespace

FileManager& FileManager::defaultManager() {
    // The lock covers the lookup, not later use: the reference stays valid only while the manager
    // is installed or someone else holds a shared_ptr to it.
    std::lock_guard lock(gManagerMutex);
    if (!gManager) gManager = std::make_shared<FileManager>();
    return *gManager;
}

void FileManager::setDefaultManager(std::shared_ptr<FileManager> manager) {
    std::lock_guard lock(gManagerMutex);
    gManager = std::move(manager);
}

std::string FileManager::homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    // The strings in pw point into this buffer, so pw_dir is copied into the returned string
    // before the buffer goes away. A missing entry shows as a null result even when the call
    // returns 0.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::string FileManager::userLibraryDirectory() const {
    return (fs::path(homeDirectory()) / "Library").string();
}

std::string FileManager::trashDirectory() const {
    return (fs::path(homeDirectory()) / ".local" / "share" / "Trash").string();
}

bool FileManager::createDirectory(const std::string& path, bool intermediates, std::string* error) {
    std::error_code ec;
    if (intermediates)
        fs::create_directories(path, ec);
    else
        fs::create_directory(path, ec);
    if (ec) {
        if (error) *error = path + ": " + ec.message();
        return false;
    }
    // is_directory() follows links, so a link to a folder is accepted here.
    if (!fs::is_directory(path, ec)) {
        if (error) *error = path + ": exists and is not a folder";
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        entries.push_back(it->path().string());
    }
    // A failed increment can itself end the loop, so the error is checked again here to avoid
    // returning a partial list.
    if (ec) return std::nullopt;
    // The order is by byte value: "B" comes before "a", and "10" before "9".
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    // stat() follows links, so a link whose target is gone counts as missing. isDirectory is
    // written only when the path exists.
    if (::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<std::vector<uint8_t>> FileManager::contentsAtPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> data;
    struct stat st {};
    // Checks the opened descriptor, not the path, so the answer applies to the very file being
    // read. Folders and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is only a hint for the allocation; reading goes on until end of file, so a file
    // that grows meanwhile is still read to its end.
    data.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return data;
}

bool FileManager::writeAtomically(const std::string& path, const void* bytes, size_t length,
                                  std::string* error) {
    fs::path target(path);
    fs::path folder = target.parent_path();
    // A bare name such as "notes.txt" has no parent path; its temporary file becomes
    // "./.notes.txt." plus a random suffix. Staying in the target's folder keeps the rename within
    // one file system.
    if (folder.empty()) folder = ".";
    std::string tmpl = folder.string();
    tmpl.append("/.").append(target.filename().string()).append(".XXXXXX");
    // mkostemp() replaces the X characters in place, so tmpl holds the real name afterwards.
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, path, errno);
        return false;
    }
    struct stat st {};
    // An existing target keeps its permission bits. A new file gets 0644 whatever the umask, since
    // fchmod() does not apply it.
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    // The flush comes before the rename so that the target name is not given to data that may not
    // have reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, length) && ::fsync(fd) == 0;
    // Saved at once because close() and unlink() may change errno. A close() error is taken over
    // only if nothing failed earlier.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        setError(error, path, err);
    }
    return ok;
}

bool FileManager::trashItem(const std::string& path, std::string* resultingPath,
                            std::string* error) {
    std::error_code ec;
    // Normalising removes "." and ".." steps, so "/a/b/../c" becomes "/a/c". A path ending in a
    // slash has no file name and is refused, as is "/".
    fs::path source = fs::absolute(path, ec).lexically_normal();
    if (ec || source.filename().empty()) {
        if (error) *error = path + ": not a trashable item";
        return false;
    }
    struct stat st {};
    // lstat() looks at a link itself, so a dangling link can be trashed too.
    if (::lstat(source.c_str(), &st) != 0) {
        setError(error, path, errno);
        return false;
    }
    fs::path trash(trashDirectory());
    fs::path filesDir = trash / "files";
    fs::path infoDir = trash / "info";
    if (!createDirectory(filesDir.string(), true, error) ||
        !createDirectory(infoDir.string(), true, error))
        return false;

    const std::string base = source.filename().string();
    const std::string info = "[Trash Info]\nPath=" + escapeTrashPath(source.string()) +
                             "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        std::string name = trashCandidate(base, n);
        fs::path infoPath = infoDir / (name + ".trashinfo");
        fs::path destination = filesDir / name;
        // The info file is created exclusively first: it claims the name against any other
        // program trashing an item of the same name at the same time.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            setError(error, infoPath.string(), errno);
            return false;
        }
        struct stat existing {};
        // An item can be present in files/ without an info file. Since rename() could replace it,
        // the claim is given up and the next name tried.
        if (::lstat(destination.c_str(), &existing) == 0) {
            ::close(fd);
            ::unlink(infoPath.c_str());
            continue;
        }
        // The info file is complete before the item moves, so an item that arrives in the trash
        // already has its original path recorded.
        bool written = writeAll(fd, info.data(), info.size());
        int err = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.c_str());
            setError(error, infoPath.string(), err);
            return false;
        }
        if (::rename(source.c_str(), destination.c_str()) == 0) {
            if (resultingPath) *resultingPath = destination.string();
            return true;
        }
        err = errno;
        // Across file systems a plain file is copied and the original removed; anything else
        // stays where it is.
        if (err == EXDEV && S_ISREG(st.st_mode) &&
            copyRegularFile(source.string(), destination.string())) {
            // If the original cannot be removed, the copy is deleted again, so the item does not
            // end up in both places.
            if (::unlink(source.c_str()) == 0) {
                if (resultingPath) *resultingPath = destination.string();
                return true;
            }
            err = errno;
            ::unlink(destination.c_str());
        }
        ::unlink(infoPath.c_str());
        // For a folder on another file system, err is still EXDEV from the rename.
        setError(error, path, err);
        return false;
    }
    if (error) *error = path + ": no free name in the trash";
    return false;
}

bool FileManager::removeItem(const std::string& path, std::string* error) {
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link can be removed. The test is
    // needed because remove_all() treats a missing path as success.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        if (error) *error = path + ": no such file";
        return false;
    }
    fs::remove_all(path, ec);
    if (ec) {
        if (error) *error = path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace plat
