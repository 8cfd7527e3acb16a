/*
 * Reads and writes interleaved float audio through libsndfile. AudioReader opens its input through
 * the FileInput callbacks and compares the length in the header with the frames found. AudioWriter
 * lets outputFormatFor choose a format from the destination's name, then writes into the
 * descriptor of a PendingFile. The calls run write, close, then the owner's commit; close must be
 * called explicitly because the destructor drops errors. Unsuitable names and formats throw
 * InputError, failed writes RunError.
 */
#include "AudioFile.h"

#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace quorvel {

namespace {

// The frames a WAV's header promises when libsndfile found fewer in the file (its log then
// reads "data : 192000 (should be 99956)"); 0 when the header promises no more than is there.
int64_t promisedFrames(SNDFILE* file) {
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    long long promisedBytes = 0, foundBytes = 0, blockAlign = 0;
    // The leading line break ties the match to the start of a log line. Both numbers must be read,
    // so a data line without the "should be" part returns 0; foundBytes serves that test alone.
    const char* data = std::strstr(log.c_str(), "\ndata : ");
    const char* align = std::strstr(log.c_str(), "Block Align");
    if (!data || !align ||
        std::sscanf(data, "\ndata : %lld (should be %lld)", &promisedBytes, &foundBytes) != 2 ||
        std::sscanf(align, "Block Align : %lld", &blockAlign) != 1 || blockAlign <= 0)
        return 0;
    // Block align is the bytes of one frame over all channels: 192000 promised bytes at 8 bytes a
    // frame are 24000 frames.
    return promisedBytes / blockAlign;
}

struct OutputFormat {
    const char* extension;
    int format;
};

constexpr int kWavFormat = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
// Extensions are kept in lower case with their dot, because outputFormatFor lowers the path's
// extension before comparing. The order here is the order in which outputExtensions lists them.
constexpr OutputFormat kOutputFormats[] = {
    {".wav", kWavFormat},
    {".aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {".aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {".caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
    {".w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    {".rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

// The most data bytes a container with 32-bit chunk sizes can count, its header included.
constexpr int64_t kRiffDataLimit = int64_t{0xFFFFFFFF} - 4096;

bool isIntegerFormat(int format) {
    // The mask drops the container, so FLAC counts as integer through its 24-bit PCM subtype while
    // Vorbis and float do not.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

// libsndfile stamps the PEAK chunk of an RF64 file with the time of writing, and has no option
// to leave the chunk out: the stamp is cleared, so that the same audio gives the same bytes.
bool clearPeakTimeStamp(int fd) {
    unsigned char head[4096];
    // pread and pwrite take their own offsets and leave the descriptor's file position alone.
    const ssize_t n = pread(fd, head, sizeof head, 0);
    // The chunks begin after the 12 bytes of file id, size and form type. Sixteen bytes must be
    // left so that the time stamp, at offsets 12 to 15 of a PEAK chunk, lies within the buffer.
    for (ssize_t at = 12; at + 16 <= n;) {
        const uint32_t size = uint32_t(head[at + 4]) | uint32_t(head[at + 5]) << 8 |
                              uint32_t(head[at + 6]) << 16 | uint32_t(head[at + 7]) << 24;
        if (std::memcmp(head + at, "data", 4) == 0) return true;
        if (std::memcmp(head + at, "PEAK", 4) == 0) {
            // "PEAK", its size, the version, then the time stamp.
            const unsigned char zero[4] = {};
            return pwrite(fd, zero, sizeof zero, at + 12) == sizeof zero;
        }
        // Chunks are padded to an even length that their size field leaves out: a size of 27
        // advances by 8 + 27 + 1 = 36 bytes.
        at += 8 + ssize_t(size) + ssize_t(size & 1);
    }
    return true;
}

} // namespace

AudioReader::AudioReader(const std::string& path) : path_(path), input_(path) {
    // libsndfile keeps the address of input_ for its callbacks, so input_ must outlive file_ and
    // must not move. The destructor closes file_ before the members are destroyed.
    file_ = sf_open_virtual(&FileInput::callbacks(), SFM_READ, &info_, &input_);
    if (!file_) throw InputError("cannot read " + path + ": " + sf_strerror(nullptr));
    if (const int64_t promised = promisedFrames(file_); promised > info_.frames)
        warn(path + ": premature end of file: " + std::to_string(info_.frames) + " of " +
             std::to_string(promised) + " frames");
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

sf_count_t AudioReader::read(float* interleaved, sf_count_t frames) {
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    // A short read is normal at the end of the file; sf_error tells that apart from damage.
    if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw InputError("cannot read " + path_ + ": " + sf_strerror(file_));
    return n;
}

std::string outputExtensions() {
    std::string list;
    for (const auto& f : kOutputFormats)
        list += (list.empty() ? "" : ", ") + std::string(f.extension);
    return list;
}

int outputFormatFor(const std::string& path, int sampleRate, int channels, int64_t frames) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int format = 0;
    for (const auto& f : kOutputFormats)
        if (ext == f.extension) format = f.format;
    // This fallback needs an empty extension, so a device path with an unknown extension is still
    // refused below.
    if (ext.empty() && isDeviceOrStream(path)) format = kWavFormat;
    if (!format)
        throw InputError("cannot write " + path + ": its extension names no format written here (" +
                         outputExtensions() + ")");
    // Four bytes a sample is the size of the float formats, and the limit below matters to WAV and
    // AIFF, both float here. In stereo, 536870400 frames make 4294963200 bytes, one past the
    // limit, so WAV becomes RF64.
    const int64_t dataBytes = frames * channels * 4;
    if (dataBytes > kRiffDataLimit) {
        if (format == kWavFormat)
            format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
        else if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF)
            throw InputError("cannot write " + path + ": " + std::to_string(frames) +
                             " frames pass the 4 GiB an AIFF file holds (.wav, .w64, .caf and "
                             ".rf64 hold more)");
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        throw InputError("cannot write " + std::to_string(channels) + " channels at " +
                         std::to_string(sampleRate) + " Hz as " + (ext.empty() ? "WAV" : ext));
    return format;
}

AudioWriter::AudioWriter(PendingFile& file, int sampleRate, int channels, int64_t frames)
    : path_(file.destination()), fd_(file.fd()), channels_(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format_ = outputFormatFor(path_, sampleRate, channels, frames);
    integer_ = isIntegerFormat(format_);
    // SF_FALSE leaves the descriptor open after sf_close: close() may still patch the file through
    // it, and the PendingFile is committed later.
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!file_) throw RunError("cannot write " + path_ + ": " + sf_strerror(nullptr));
    // No PEAK chunk: it holds the time of writing.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer formats clip rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() {
    if (file_) sf_close(file_);
}

void AudioWriter::write(const float* interleaved, sf_count_t frames) {
    // The negated comparison counts NaN as well as values beyond 1.0; exactly 1.0 is not counted.
    // Float formats keep such samples, so they are not scanned.
    if (integer_)
        clipped_ += std::count_if(interleaved, interleaved + frames * channels_,
                                  [](float x) { return !(std::fabs(x) <= 1.0f); });
    if (sf_writef_float(file_, interleaved, frames) != frames)
        throw RunError("cannot write " + path_ + ": " + sf_strerror(file_));
}

void AudioWriter::close() {
    // The PendingFile is committed by its owner.
    SNDFILE* f = file_;
    // Cleared before anything can throw, so that the destructor does not close the handle a second
    // time.
    file_ = nullptr;
    // The error has to be fetched while the handle still exists.
    const int err = sf_error(f);
    if (sf_close(f) != 0 || err != SF_ERR_NO_ERROR)
        throw RunError("cannot finish " + path_ + ": " + sf_strerror(nullptr));
    // Has to follow sf_close, which finishes the header that is patched here.
    if ((format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && !clearPeakTimeStamp(fd_))
        throw RunError("cannot finish " + path_ + ": " + std::strerror(errno));
}

} // namespace quorvel
