// Audio files through libsndfile: a reader of interleaved float frames and a writer
// whose format follows the output file's extension.
#pragma once

#include "FileInput.h"
#include "PendingFile.h"

#include <sndfile.h>

#include <string>

namespace quorvel {

class AudioReader {
public:
    // Throws InputError when the file cannot be opened, is not a regular file, or libsndfile
    // cannot read it.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    sf_count_t frames() const { return info_.frames; }
    // Reads up to `frames` interleaved frames; the number read (0 at the end). Throws
    // InputError when the file turns out to be damaged.
    sf_count_t read(float* interleaved, sf_count_t frames);

private:
    std::string path_;
    FileInput input_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// The libsndfile format for a file name: 32-bit float WAV unless the extension names
// another container (aiff, flac, caf, w64, rf64, ogg). Throws InputError for a
// container that cannot hold `channels` channels at `sampleRate`.
int outputFormatFor(const std::string& path, int sampleRate, int channels);

class AudioWriter {
public:
    // Writes into `file`'s temporary file in the format its destination names.
    AudioWriter(PendingFile& file, int sampleRate, int channels);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Throws RunError when the write fails.
    void write(const float* interleaved, sf_count_t frames);
    // Finishes the file's headers; throws RunError on failure. The PendingFile is
    // committed afterwards by its owner.
    void close();

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
};

} // namespace quorvel
