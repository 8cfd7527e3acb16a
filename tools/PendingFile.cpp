#include "PendingFile.h"

#include "Errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Temporary files to remove when a signal ends the process; fixed storage, so that the
// handler only reads memory and calls unlink.
constexpr int kSignalSlots = 8;
constexpr size_t kMaxPath = 4096;
char gSignalPaths[kSignalSlots][kMaxPath];
std::atomic<bool> gSignalUsed[kSignalSlots];

void removeTemporariesAndDie(int sig) {
    for (int i = 0; i < kSignalSlots; ++i)
        if (gSignalUsed[i].load()) unlink(gSignalPaths[i]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void installSignalHandlers() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = &removeTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals)
            sigaction(sig, &action, nullptr);
        return true;
    }();
    (void)installed;
}

int removeOnSignal(const std::string& path) {
    if (path.size() >= kMaxPath) return -1;
    for (int i = 0; i < kSignalSlots; ++i) {
        if (gSignalUsed[i].load()) continue;
        std::memcpy(gSignalPaths[i], path.c_str(), path.size() + 1);
        gSignalUsed[i].store(true);
        return i;
    }
    return -1;
}

// Holds the handled signals back while it lives: a signal arriving between the creation of a
// temporary file and its registration is handled once it is registered.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

void keepOnSignal(int slot) {
    if (slot >= 0) gSignalUsed[slot].store(false);
}

} // namespace

namespace {

// The path a chain of symbolic links ends at, also when that file does not exist yet (writing
// through a dangling link creates the file it names).
std::string followLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;
    std::string p = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = (next.is_relative() ? fs::path(p).parent_path() / next : next).string();
    }
    throw InputError("cannot write " + path + ": " + std::strerror(ELOOP));
}

std::string folderOf(const std::string& path) {
    const fs::path dir = fs::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

// A temporary file without a name in `dir`: nothing to remove when the process ends.
int unnamedTemporary(const std::string& dir) {
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT && errno != EACCES) {
        std::string pattern = (fs::path(dir) / ".quorvel.XXXXXX").string();
        const SignalsHeld held;
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) unlink(pattern.c_str());
    }
    if (fd < 0) throw InputError("cannot write into " + dir + ": " + std::strerror(errno));
    return fd;
}

} // namespace

bool isDeviceOrStream(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

PendingFile::PendingFile(std::string destination) : destination_(std::move(destination)) {
    if (destination_.empty()) throw InputError("no output file named");
    struct stat st {};
    const bool exists = stat(destination_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw InputError(destination_ + " is a folder");
    installSignalHandlers();
    if (exists && !S_ISREG(st.st_mode)) {
        openDevice();
        return;
    }
    std::error_code ec;
    target_ = exists ? fs::canonical(destination_, ec).string() : followLinks(destination_);
    if (ec) target_ = destination_;
    const std::string dir = folderOf(target_);
    if (exists && st.st_nlink > 1) {
        route_ = Route::copyIntoFile;
        fd_ = unnamedTemporary(dir);
        return;
    }
    std::string tempName = ".";
    tempName += fs::path(target_).filename().string();
    tempName += ".XXXXXX";
    std::string pattern = (fs::path(dir) / tempName).string();
    {
        const SignalsHeld held;
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) signalSlot_ = removeOnSignal(pattern);
    }
    if (fd_ < 0) throw InputError("cannot write into " + dir + ": " + std::strerror(errno));
    tempPath_ = pattern;
    // mkstemp makes the file private; give it the mode a new file normally gets (an existing
    // file's own mode is copied at commit).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

void PendingFile::openDevice() {
    const int fd = open(destination_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw InputError("cannot write " + destination_ + ": " + std::strerror(errno));
    struct stat st {};
    fstat(fd, &st);
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) {
        route_ = Route::direct;
        fd_ = fd;
        return;
    }
    route_ = Route::copyIntoStream;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    try {
        fd_ = unnamedTemporary(ec ? "/tmp" : tmp.string());
    } catch (...) {
        close(fd);
        throw;
    }
    streamFd_ = fd;
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (streamFd_ >= 0) close(streamFd_);
    if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
    keepOnSignal(signalSlot_);
}

void PendingFile::fail(const std::string& action) const {
    throw RunError("cannot " + action + " " + destination_ + ": " + std::strerror(errno));
}

void PendingFile::commit(Sync sync) {
    switch (route_) {
    case Route::rename:
        replaceFile(sync);
        break;
    case Route::copyIntoFile:
        copyIntoFile(sync);
        break;
    case Route::direct: {
        // A device keeps no data to wait for.
        const int fd = std::exchange(fd_, -1);
        if (close(fd) != 0) fail("write");
        break;
    }
    case Route::copyIntoStream: {
        copyInto(streamFd_);
        if (close(std::exchange(streamFd_, -1)) != 0) fail("write");
        break;
    }
    }
    committed_ = true;
}

void PendingFile::replaceFile(Sync sync) {
    // An existing file keeps its owner (where the system allows) and its mode: changing the
    // owner clears set-id bits, so the mode comes after it.
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not allowed to give the file away: keep at least its group, where ours.
            [[maybe_unused]] const int kept = fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        }
        fchmod(fd_, old.st_mode & 07777);
    }
    const bool synced = sync == Sync::toSystem || fsync(fd_) == 0;
    const bool closed = close(std::exchange(fd_, -1)) == 0;
    if (!synced || !closed) fail("write");
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) fail("create");
    committed_ = true;
    keepOnSignal(signalSlot_);
    signalSlot_ = -1;
}

void PendingFile::copyIntoFile(Sync sync) {
    // Written over in place and cut to length afterwards: the file's own blocks are reused.
    const int out = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) fail("write");
    const long long size = copyInto(out);
    const bool done = ftruncate(out, size) == 0 && (sync == Sync::toSystem || fsync(out) == 0);
    const int err = errno;
    const bool closed = close(out) == 0;
    if (!done) errno = err;
    if (!done || !closed) fail("write");
}

long long PendingFile::copyInto(int out) {
    constexpr size_t kChunk = size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    if (lseek(fd_, 0, SEEK_SET) != 0) fail("write");
    long long total = 0;
    while (true) {
        const ssize_t n = read(fd_, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("write");
        if (n == 0) return total;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(out, buffer.get() + at, static_cast<size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) fail("write");
            at += w;
        }
        total += n;
    }
}

void writeAll(PendingFile& file, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(file.fd(), bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunError("cannot write " + file.destination() + ": " + std::strerror(errno));
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

void writeFileAtomically(const std::string& path, const void* data, size_t size) {
    PendingFile file(path);
    writeAll(file, data, size);
    file.commit();
}

} // namespace quorvel
