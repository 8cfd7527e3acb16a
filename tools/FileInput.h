// A file read through libsndfile's virtual input: libsndfile asks for 8 KB at a time, and this
// serves it from a buffer filled a megabyte at a time, so that reading a long file costs a few
// dozen system calls rather than thousands.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

namespace quorvel {

class FileInput {
public:
    // Opens `path` for reading; throws InputError when it cannot be read or is not a regular
    // file.
    explicit FileInput(const std::string& path);
    ~FileInput();
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // The callbacks for sf_open_virtual; their user data is the FileInput.
    static SF_VIRTUAL_IO& callbacks();

private:
    sf_count_t read(void* out, sf_count_t count);
    sf_count_t seek(sf_count_t offset, int whence);

    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    int fd_ = -1;
    sf_count_t length_ = 0;
    sf_count_t position_ = 0; // where the next read starts
    // Holds bytes [bufferStart_, bufferStart_ + buffered_) of the file.
    std::unique_ptr<char[]> buffer_;
    sf_count_t bufferStart_ = 0;
    sf_count_t buffered_ = 0;
};

} // namespace quorvel
