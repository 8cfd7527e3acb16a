// An output file that appears only when the work is done. What is written goes, by what the
// destination is (a symbolic link is followed to the file it names):
// - a new file, or an existing file of one link: into a temporary file beside it, renamed over
//   it by commit() (an existing file keeps its mode, and its owner where the system allows). A
//   run that fails leaves no partial file behind, also when it is interrupted by SIGINT,
//   SIGTERM, SIGHUP or SIGPIPE;
// - a file with several hard links: into a temporary file, copied into the file itself by
//   commit(), so that every link shows the new content (the copy itself is not all-or-nothing);
// - a device that can seek (/dev/null): straight into it;
// - a stream (a FIFO, a terminal, a socket): into an unnamed temporary file, copied into the
//   stream by commit(). Audio containers need to go back to their header; the stream is fed
//   only once the whole file is made, and only when the work succeeds.
#pragma once

#include <string>

namespace quorvel {

class PendingFile {
public:
    // Opens the destination (a FIFO blocks until it has a reader) and whatever temporary file it
    // needs. Throws InputError when the destination is a folder or cannot be written.
    explicit PendingFile(std::string destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where the content is written; it can seek.
    int fd() const { return fd_; }
    const std::string& destination() const { return destination_; }
    // What commit() waits for before the file takes its place: the data on the disk (a saved
    // state, a picture), or only the data handed to the system, as a file converter writes (a
    // rendered file, which its input can make again). Either way a file appears only whole.
    enum class Sync { toDisk, toSystem };
    // Flushes as `sync` says and puts the content in place. Throws RunError on failure, with
    // the system's reason.
    void commit(Sync sync = Sync::toDisk);

private:
    // How the content reaches the destination.
    enum class Route { rename, copyIntoFile, direct, copyIntoStream };

    void openDevice();
    void replaceFile(Sync sync);
    void copyIntoFile(Sync sync);
    // Copies the temporary file's content into `out`; the number of bytes.
    long long copyInto(int out);
    [[noreturn]] void fail(const std::string& action) const;

    std::string destination_; // as named, for messages
    std::string target_;      // the file a symbolic link names, or the destination itself
    Route route_ = Route::rename;
    int fd_ = -1;       // the temporary file, or the device written directly
    int streamFd_ = -1; // the stream, for copyIntoStream
    std::string tempPath_;
    int signalSlot_ = -1;
    bool committed_ = false;
};

// True when `path` names an existing device or stream (after symbolic links) rather than a
// file: what is written there needs no name of its own, such as an extension.
bool isDeviceOrStream(const std::string& path);

// Writes all of `data` into the pending file; throws RunError on failure.
void writeAll(PendingFile& file, const void* data, size_t size);
// Writes the whole file through a PendingFile.
void writeFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace quorvel
