// Audio files through libsndfile: a reader of interleaved float frames and a writer
// whose format follows the output file's extension.
#pragma once

#include "FileInput.h"
#include "PendingFile.h"

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace quorvel {

class AudioReader {
public:
    // Throws InputError when the file cannot be opened, is not a regular file, or libsndfile
    // cannot read it. Warns when the file ends before the frames its header promises.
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

// The extensions of the output formats, as the help and messages list them.
std::string outputExtensions();

// The libsndfile format of an output of `frames` frames, by the extension of its name: 32-bit
// float WAV with a complete (extensible) format chunk, or RF64 when the data would pass the
// 4 GiB a WAV can count; AIFF, FLAC (24-bit), CAF, W64, RF64 or Ogg Vorbis. A device or stream
// without an extension takes WAV. Throws InputError for an extension that names none of these,
// a container that cannot hold `channels` channels at `sampleRate`, or an AIFF past 4 GiB.
int outputFormatFor(const std::string& path, int sampleRate, int channels, int64_t frames);

class AudioWriter {
public:
    // Writes `frames` frames (or fewer) into `file`'s temporary file in the format its
    // destination names.
    AudioWriter(PendingFile& file, int sampleRate, int channels, int64_t frames);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Throws RunError when the write fails.
    void write(const float* interleaved, sf_count_t frames);
    // Finishes the file's headers; throws RunError on failure. The PendingFile is
    // committed afterwards by its owner.
    void close();
    // Samples beyond full scale that an integer format clipped.
    int64_t clippedSamples() const { return clipped_; }

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int fd_ = -1;
    int channels_ = 0;
    int format_ = 0;
    bool integer_ = false;
    int64_t clipped_ = 0;
};

} // namespace quorvel
