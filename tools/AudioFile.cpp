#include "AudioFile.h"

#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quorvel {

AudioReader::AudioReader(const std::string& path) : path_(path), input_(path) {
    file_ = sf_open_virtual(&FileInput::callbacks(), SFM_READ, &info_, &input_);
    if (!file_) throw InputError("cannot read " + path + ": " + sf_strerror(nullptr));
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

sf_count_t AudioReader::read(float* interleaved, sf_count_t frames) {
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw InputError("cannot read " + path_ + ": " + sf_strerror(file_));
    return n;
}

int outputFormatFor(const std::string& path, int sampleRate, int channels) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    else if (ext == ".flac")
        format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    else if (ext == ".caf")
        format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    else if (ext == ".w64")
        format = SF_FORMAT_W64 | SF_FORMAT_FLOAT;
    else if (ext == ".rf64")
        format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    else if (ext == ".ogg" || ext == ".oga")
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        throw InputError("cannot write " + std::to_string(channels) + " channels at " +
                         std::to_string(sampleRate) + " Hz as " + (ext.empty() ? "WAV" : ext));
    return format;
}

AudioWriter::AudioWriter(PendingFile& file, int sampleRate, int channels)
    : path_(file.destination()) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = outputFormatFor(path_, sampleRate, channels);
    file_ = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) throw RunError("cannot write " + path_ + ": " + sf_strerror(nullptr));
    // Integer formats clip rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() {
    if (file_) sf_close(file_);
}

void AudioWriter::write(const float* interleaved, sf_count_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames)
        throw RunError("cannot write " + path_ + ": " + sf_strerror(file_));
}

void AudioWriter::close() {
    // The PendingFile is committed by its owner.
    SNDFILE* f = file_;
    file_ = nullptr;
    const int err = sf_error(f);
    if (sf_close(f) != 0 || err != SF_ERR_NO_ERROR)
        throw RunError("cannot finish " + path_ + ": " + sf_strerror(nullptr));
}

} // namespace quorvel
