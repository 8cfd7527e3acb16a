// The parameter blob of the saved state: the magic "ORVp", then one 8-byte record
// per saved parameter (uint32 id, uint32 bits of the float value), all big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orv::blob {

inline constexpr std::uint8_t kMagic[4] = {'O', 'R', 'V', 'p'};
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kRecordSize = 8;
// A blob must hold the magic and at least one record to be read.
inline constexpr std::size_t kMinSize = kHeaderSize + kRecordSize;

struct Record {
    std::uint32_t id;
    float value;
};

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline std::uint32_t getU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline void appendRecord(std::vector<std::uint8_t>& out, std::uint32_t id, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, id);
    putU32(out, bits);
}

// True when the bytes are a readable blob: long enough and starting with the magic.
inline bool isReadable(const std::uint8_t* data, std::size_t size) {
    return data && size >= kMinSize && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

// Calls f(Record) for every whole record of a readable blob, in order; a partial
// record at the end is ignored.
template <typename F> void forEachRecord(const std::uint8_t* data, std::size_t size, F&& f) {
    for (std::size_t at = kHeaderSize; size - at >= kRecordSize; at += kRecordSize) {
        const std::uint32_t bits = getU32(data + at + 4);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        f(Record{getU32(data + at), value});
    }
}

} // namespace orv::blob
