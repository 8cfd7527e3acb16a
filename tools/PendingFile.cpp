#include "PendingFile.h"

#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace fs = std::filesystem;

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
    fd_ = mkstemp(pattern.data());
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
}

void PendingFile::commit() {
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        throw RunError("cannot write " + destination_ + ": " + std::strerror(errno));
    if (rename(tempPath_.c_str(), destination_.c_str()) != 0)
        throw RunError("cannot create " + destination_ + ": " + std::strerror(errno));
    committed_ = true;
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
