// The parameter blob of a unit's saved state (class info "data"): the magic, then per saved
// parameter its id and the bits of its value, both big-endian 32-bit.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace orvtest {

// The blob's bytes, empty when the state has none.
inline std::vector<std::uint8_t> parameterBlob(AudioUnit au) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    std::vector<std::uint8_t> bytes;
    if (!state) return bytes;
    const auto data = static_cast<CFDataRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data")));
    if (data) {
        const std::uint8_t* p = CFDataGetBytePtr(data);
        bytes.assign(p, p + CFDataGetLength(data));
    }
    CFRelease(state);
    return bytes;
}

// The saved values by parameter id.
inline std::map<std::uint32_t, float> blobValues(const std::vector<std::uint8_t>& blob) {
    auto word = [&](std::size_t at) {
        return std::uint32_t{blob[at]} << 24 | std::uint32_t{blob[at + 1]} << 16 |
               std::uint32_t{blob[at + 2]} << 8 | std::uint32_t{blob[at + 3]};
    };
    std::map<std::uint32_t, float> values;
    for (std::size_t at = 4; at + 8 <= blob.size(); at += 8) {
        const std::uint32_t bits = word(at + 4);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values[word(at)] = v;
    }
    return values;
}

} // namespace orvtest
