// CFData: immutable and mutable byte buffers.
#include "CoreFoundation/CFInternal.h"

#include <algorithm>
#include <cstring>

using namespace cfimpl;

// Keeps a run of bytes in a vector, with one class for fixed and mutable data and a flag to tell
// them apart. Creation copies the caller's bytes, so the source may go away afterwards. Setting
// the length and appending ask checkMutable first and change nothing if it refuses. The byte
// pointers handed out point straight into the vector, so a later change of length can leave them
// dangling.
struct CFOpaqueData : Object {
    CFOpaqueData(const UInt8* p, size_t n, bool mutableBytes)
        : Object(kDataType), bytes(p, p + n), isMutable(mutableBytes) {}

    // Mutability does not count: a mutable and a fixed object with the same bytes are equal.
    bool equals(const Object& other) const override {
        return bytes == static_cast<const CFOpaqueData&>(other).bytes;
    }
    // The length is mixed in so that buffers with the same first 80 bytes but different sizes
    // still differ. Changing the bytes changes the hash, so data used as a dictionary key must
    // stay as it is.
    CFHashCode hash() const override {
        // The first 80 bytes are enough to spread the buckets.
        return hashBytes(bytes.data(), std::min<size_t>(bytes.size(), 80)) ^ bytes.size();
    }
    std::string describe(int) const override {
        static const char kHex[] = "0123456789abcdef";
        std::string out = "<";
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Groups of four bytes: 01 02 03 04 05 prints as <01020304 05>.
            if (i > 0 && i % 4 == 0) out += ' ';
            out += kHex[bytes[i] >> 4];
            out += kHex[bytes[i] & 15];
        }
        return out + ">";
    }

    std::vector<UInt8> bytes;
    const bool isMutable;
};

namespace {
bool validRange(CFDataRef data, CFRange range) {
    return range.location >= 0 && range.length >= 0 &&
           range.location + range.length <= static_cast<CFIndex>(data->bytes.size());
}
} // namespace

CFTypeID CFDataGetTypeID(void) {
    return kDataType;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return new CFOpaqueData(bytes, static_cast<size_t>(length), false);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData) {
    if (theData == nullptr) return nullptr;
    // Fixed bytes can be shared, so the same object comes back with one more reference; mutable
    // data has to be duplicated because it may still change.
    if (!theData->isMutable) return static_cast<CFDataRef>(CFRetain(theData));
    return new CFOpaqueData(theData->bytes.data(), theData->bytes.size(), false);
}

// The capacity argument is ignored and the data starts empty.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) {
    return new CFOpaqueData(nullptr, 0, true);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData) {
    if (theData == nullptr) return new CFOpaqueData(nullptr, 0, true);
    return new CFOpaqueData(theData->bytes.data(), theData->bytes.size(), true);
}

CFIndex CFDataGetLength(CFDataRef theData) {
    return theData ? static_cast<CFIndex>(theData->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    return theData ? theData->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
    return theData ? theData->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
    if (theData == nullptr || buffer == nullptr || !validRange(theData, range)) return;
    std::memcpy(buffer, theData->bytes.data() + range.location, static_cast<size_t>(range.length));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
    if (theData == nullptr || length < 0) return;
    if (!checkMutable(theData->isMutable, __func__)) return;
    // Growing fills with zeros and shrinking drops the tail: going from 2 to 4 bytes adds two
    // zeros.
    theData->bytes.resize(static_cast<size_t>(length), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
    // A length of zero or less returns before the mutability test, so it prints no message.
    if (theData == nullptr || bytes == nullptr || length <= 0) return;
    if (!checkMutable(theData->isMutable, __func__)) return;
    std::vector<UInt8>& v = theData->bytes;
    if (bytes >= v.data() && bytes < v.data() + v.size()) {
        // Appending part of itself: copy first, growing may move the buffer.
        std::vector<UInt8> copy(bytes, bytes + length);
        v.insert(v.end(), copy.begin(), copy.end());
    } else {
        v.insert(v.end(), bytes, bytes + length);
    }
}
