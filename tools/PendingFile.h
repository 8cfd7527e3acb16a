// An output file written beside its destination under a temporary name and renamed
// into place by commit(): a run that fails leaves no partial file behind, also when it
// is interrupted by SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class PendingFile {
public:
    // Creates the temporary file. Throws InputError when the destination is a folder or
    // its folder cannot take a new file.
    explicit PendingFile(std::string destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    const std::string& destination() const { return destination_; }
    // What commit() waits for before the rename: the data on the disk (a saved state, a
    // picture), or only the data handed to the system, as a file converter writes (a rendered
    // file, which its input can make again). Either way the destination appears only whole.
    enum class Sync { toDisk, toSystem };
    // Flushes as `sync` says, closes and renames over the destination. Throws RunError on
    // failure.
    void commit(Sync sync = Sync::toDisk);

private:
    std::string destination_;
    std::string tempPath_;
    int fd_ = -1;
    int signalSlot_ = -1;
    bool committed_ = false;
};

// Writes all of `data` into the pending file; throws RunError on failure.
void writeAll(PendingFile& file, const void* data, size_t size);
// Writes the whole file through a PendingFile.
void writeFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace quorvel
