#include "FileInput.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

FileInput::FileInput(const std::string& path) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer came; the type is checked on
    // the opened descriptor, so the file read is the file checked.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        const int error = errno;
        if (fd_ >= 0) close(fd_);
        throw InputError("cannot read " + path + ": " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd_);
        throw InputError("cannot read " + path + ": not a regular file");
    }
    length_ = st.st_size;
    buffer_.reset(new char[kBufferBytes]);
}

FileInput::~FileInput() {
    close(fd_);
}

sf_count_t FileInput::read(void* out, sf_count_t count) {
    auto* dst = static_cast<char*>(out);
    sf_count_t done = 0;
    while (done < count) {
        const sf_count_t end = bufferStart_ + buffered_;
        if (position_ >= bufferStart_ && position_ < end) {
            const sf_count_t n = std::min(count - done, end - position_);
            std::memcpy(dst + done, buffer_.get() + (position_ - bufferStart_),
                        static_cast<std::size_t>(n));
            done += n;
            position_ += n;
            continue;
        }
        // Refill from the read position; at the end of the file (or on an error) the count read
        // so far is returned.
        ssize_t got;
        do
            got = pread(fd_, buffer_.get(), kBufferBytes, position_);
        while (got < 0 && errno == EINTR);
        bufferStart_ = position_;
        buffered_ = got > 0 ? got : 0;
        if (got <= 0) break;
    }
    return done;
}

sf_count_t FileInput::seek(sf_count_t offset, int whence) {
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to += position_;
    else if (whence == SEEK_END)
        to += length_;
    if (to < 0) return -1;
    position_ = to;
    return position_;
}

SF_VIRTUAL_IO& FileInput::callbacks() {
    static SF_VIRTUAL_IO io{
        [](void* self) { return static_cast<FileInput*>(self)->length_; },
        [](sf_count_t offset, int whence, void* self) {
            return static_cast<FileInput*>(self)->seek(offset, whence);
        },
        [](void* out, sf_count_t count, void* self) {
            return static_cast<FileInput*>(self)->read(out, count);
        },
        [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
        [](void* self) { return static_cast<FileInput*>(self)->position_; },
    };
    return io;
}

} // namespace quorvel
