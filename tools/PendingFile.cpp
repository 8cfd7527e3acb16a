#include "PendingFile.h"

#include "Errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

PendingFile::PendingFile(std::string destination) : destination_(std::move(destination)) {
    std::error_code ec;
    if (destination_.empty()) throw InputError("no output file named");
    if (fs::is_directory(destination_, ec)) throw InputError(destination_ + " is a folder");
    const fs::path target(destination_);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tempName = ".";
    tempName += target.filename().string();
    tempName += ".XXXXXX";
    std::string pattern = (dir / tempName).string();
    installSignalHandlers();
    {
        const SignalsHeld held;
        fd_ = mkstemp(pattern.data());
        if (fd_ >= 0) signalSlot_ = removeOnSignal(pattern);
    }
    if (fd_ < 0)
        throw InputError("cannot write into " + dir.string() + ": " + std::strerror(errno));
    tempPath_ = pattern;
    // mkstemp makes the file private; give it the mode a new file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
    keepOnSignal(signalSlot_);
}

void PendingFile::commit(Sync sync) {
    const bool synced = sync == Sync::toSystem || fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        throw RunError("cannot write " + destination_ + ": " + std::strerror(errno));
    if (rename(tempPath_.c_str(), destination_.c_str()) != 0)
        throw RunError("cannot create " + destination_ + ": " + std::strerror(errno));
    committed_ = true;
    keepOnSignal(signalSlot_);
    signalSlot_ = -1;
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
