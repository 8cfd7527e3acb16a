// Small helpers for Core Foundation values: ownership and text conversion.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

struct CFReleaser {
    void operator()(CFTypeRef object) const {
        if (object) CFRelease(object);
    }
};

// Owns one reference of a Core Foundation object.
template <typename T> using CFPtr = std::unique_ptr<std::remove_pointer_t<T>, CFReleaser>;

template <typename T> CFPtr<T> adopt(T object) {
    return CFPtr<T>(object);
}

// UTF-8 text of a CFString; empty for null or for another type.
std::string toString(CFStringRef s);
// A new CFString of UTF-8 text.
CFPtr<CFStringRef> makeCFString(const std::string& text);

// The raw bytes of a file; false when it cannot be read.
bool readFileBytes(const std::string& path, std::vector<UInt8>& bytes);

} // namespace quorvel
