// Structural checks of serialised property lists.
#include "CoreFoundation/CFPropertyListGuard.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace cfimpl {

namespace {

// Skips from `pos` past `terminator`; false when it never comes.
bool skipPast(std::string_view text, size_t& pos, std::string_view terminator) {
    // The search starts at `pos` itself, and on failure `pos` keeps its old value.
    const size_t end = text.find(terminator, pos);
    if (end == std::string_view::npos) return false;
    pos = end + terminator.size();
    return true;
}

// A slash ends a name as well as whitespace and `>`, so `<array/>` yields `array`, the same name
// as `<array>`.
bool isNameChar(char c) {
    return c != '\0' && c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// Whether the decimal integer starting at `pos` (up to the next tag) fits in an int64.
// Text that is not a plain decimal number is left to the parser.
bool integerFits(std::string_view text, size_t pos) {
    // Without a later tag, `npos` serves as the length and the substring runs to the end of the
    // text.
    const size_t end = text.find('<', pos);
    std::string_view digits = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!digits.empty() && isSpace(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && isSpace(digits.back()))
        digits.remove_suffix(1);
    // `std::from_chars` takes a leading minus but no plus, so the plus has to be removed by hand.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // Only a range error counts as a misfit. 9223372036854775808 is one above the int64 maximum
    // and gives false, while empty text or `abc` ends in `invalid_argument` and gives true.
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec != std::errc::result_out_of_range;
}

// The most significant byte comes first: bytes 01 02 give 0x0102, which is 258. `size` must not
// exceed 8, or the leading bytes would be shifted out.
uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// Makes one forward pass over the tags and keeps just a depth counter, with no recursion and no
// tree. Opening and closing names are not matched against each other. `why` is written only when
// the result is false.
bool checkXmlPlist(const uint8_t* bytes, size_t length, int maxDepth, std::string& why) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), length);
    if (text.find('\0') != std::string_view::npos) {
        why = "the text contains a NUL byte";
        return false;
    }
    int depth = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        // Comments and CDATA must be recognised before the general `<!` case, because both may
        // contain `>`. Ending `<!-- <array> -->` at its first `>` would leave the scan inside the
        // comment.
        if (rest.starts_with("<!--")) {
            if (!skipPast(text, pos, "-->")) break;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipPast(text, pos, "]]>")) break;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            if (!skipPast(text, pos, ">")) break;
            continue;
        }
        size_t p = pos + 1;
        const bool closing = p < text.size() && text[p] == '/';
        if (closing) ++p;
        const size_t nameStart = p;
        while (p < text.size() && isNameChar(text[p]))
            ++p;
        const std::string_view name = text.substr(nameStart, p - nameStart);
        const size_t end = text.find('>', p);
        // No later tag can be complete either once `>` is absent from the rest of the text, so the
        // scan ends here.
        if (end == std::string_view::npos) break;
        // For `<array/>` the character before `>` is the slash. `end - 1` is at worst the position
        // of `<`, so the index stays within the text.
        const bool selfClosing = text[end - 1] == '/';
        pos = end + 1;
        // `pos` has already moved past `>`, so `integerFits` starts at the element's content.
        if (name == "integer" && !closing && !selfClosing && !integerFits(text, pos)) {
            why = "an integer does not fit in 64 bits";
            return false;
        }
        if (name != "array" && name != "dict") continue;
        // Only an opening tag with a body adds a level. With `maxDepth` 2, the third nested
        // `<array>` raises the depth to 3 and fails, while `<array/>` at the same place passes.
        if (closing) {
            // A stray closing tag at depth 0 is ignored. A negative counter would let later
            // containers nest deeper than the limit.
            if (depth > 0) --depth;
        } else if (!selfClosing && ++depth > maxDepth) {
            why = "containers nest deeper than " + std::to_string(maxDepth) + " levels";
            return false;
        }
    }
    return true;
}

bool checkBinaryPlist(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes,
                      std::string& why) {
    constexpr size_t kHeader = 8, kTrailer = 32;
    // The minimum is 8 + 32 + 1 = 41 bytes. The test also keeps the subtractions of `kTrailer`
    // below from wrapping around.
    if (length < kHeader + kTrailer + 1) {
        why = "the data is truncated";
        return false;
    }
    const uint8_t* trailer = bytes + length - kTrailer;
    const size_t offsetSize = trailer[6];
    const size_t refSize = trailer[7];
    const uint64_t numObjects = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const size_t tableLimit = length - kTrailer;
    const auto validSize = [](size_t s) { return s == 1 || s == 2 || s == 4 || s == 8; };
    // The order matters: sizes are validated before `offsetSize` divides, and `tableOffset` is
    // bounded before it is subtracted. Dividing avoids the overflow that multiplying `numObjects`
    // by `offsetSize` could cause; 10 bytes of table with 2-byte entries allow 5 objects. The
    // `maxNodes` test also limits the vectors allocated further down.
    if (!validSize(offsetSize) || !validSize(refSize) || numObjects == 0 ||
        topObject >= numObjects || tableOffset < kHeader || tableOffset > tableLimit ||
        numObjects > (tableLimit - tableOffset) / offsetSize || numObjects > maxNodes) {
        why = "the trailer or offset table is broken";
        return false;
    }
    const size_t objectsEnd = static_cast<size_t>(tableOffset);
    // Needs `index < numObjects`; the trailer check then guarantees that the whole entry lies
    // before the trailer.
    const auto offsetOf = [&](uint64_t index) {
        return readBigEndian(bytes + tableOffset + index * offsetSize, offsetSize);
    };

    // Reads an object's element count; `p` moves past the header. False when out of bounds.
    const auto readCount = [&](size_t& p, uint64_t& count) {
        // `p` must be below `objectsEnd` on entry. A low nibble under 15 is the count itself, so
        // 0xA3 is an array of 3.
        const uint8_t marker = bytes[p++];
        count = marker & 0x0F;
        if (count != 0x0F) return true;
        // Nibble 15 means that an integer object with the real count follows. In 5F 10 14 the
        // marker is 5F, 10 announces one byte, and 14 gives a count of 20.
        if (p >= objectsEnd || (bytes[p] & 0xF0) != 0x10) return false;
        const size_t size = size_t{1} << (bytes[p] & 0x0F);
        ++p;
        if (size > 8 || p + size > objectsEnd) return false;
        count = readBigEndian(bytes + p, size);
        p += size;
        return true;
    };

    // Checks one object's bounds and lists the objects it refers to.
    const auto childrenOf = [&](uint64_t index, std::vector<uint64_t>& children) {
        children.clear();
        const uint64_t off = offsetOf(index);
        // This has to precede the read of the marker byte, and it also makes the narrowing to
        // `size_t` lossless.
        if (off < kHeader || off >= objectsEnd) return false;
        size_t p = static_cast<size_t>(off);
        const uint8_t type = bytes[p] >> 4;
        // Includes the marker byte, which is why the size checks below add 1 for it.
        const size_t available = objectsEnd - p;
        switch (type) {
        case 0x0: // null, booleans, fill
            return true;
        case 0x1: // integer of 2^n bytes
        case 0x2: // real
            // The low nibble is an exponent: 0x13 means 8 bytes, so 9 must be available with the
            // marker. Exponents above 4 are refused.
            return (size_t{1} << (bytes[p] & 0x0F)) <= 16 &&
                   1 + (size_t{1} << (bytes[p] & 0x0F)) <= available;
        case 0x3: // date
            return 9 <= available;
        case 0x8: // uid
            return size_t{2} + (bytes[p] & 0x0F) <= available;
        case 0x4: // data
        case 0x5: // ASCII string
        case 0x6: // UTF-16 string
        {
            uint64_t count;
            if (!readCount(p, count)) return false;
            const uint64_t unit = type == 0x6 ? 2 : 1;
            // `count` is in characters, two bytes each for UTF-16. Dividing the space left avoids
            // overflow in `count * unit`.
            if (count > (objectsEnd - p) / unit) return false;
            // The parser cannot hold a NUL inside a string; refuse it here.
            if (type == 0x5) return std::memchr(bytes + p, 0, count) == nullptr;
            // One zero byte is normal in UTF-16, as in 00 41 for `A`; only a unit with both bytes
            // zero is a NUL.
            if (type == 0x6)
                for (uint64_t k = 0; k < count; ++k)
                    if (bytes[p + 2 * k] == 0 && bytes[p + 2 * k + 1] == 0) return false;
            return true;
        }
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary
        {
            uint64_t count;
            if (!readCount(p, count)) return false;
            // A dictionary stores a key and a value reference per entry. With 12 bytes left and
            // 2-byte references `maxRefs` is 6, so it may have 3 entries. Comparing with `maxRefs
            // / 2` first keeps `count * 2` from overflowing.
            const uint64_t maxRefs = (objectsEnd - p) / refSize;
            if (count > maxRefs || (type == 0xD && count > maxRefs / 2)) return false;
            const uint64_t refs = type == 0xD ? count * 2 : count;
            children.reserve(static_cast<size_t>(refs));
            for (uint64_t i = 0; i < refs; ++i) {
                const uint64_t ref = readBigEndian(bytes + p + i * refSize, refSize);
                // Every reference later indexes the offset table and the per-object vectors, so it
                // must be below `numObjects`.
                if (ref >= numObjects) return false;
                children.push_back(ref);
            }
            return true;
        }
        default:
            return false;
        }
    };

    // Post-order walk from the top object with memoised heights and expanded sizes.
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(static_cast<size_t>(numObjects), kUnseen);
    std::vector<uint32_t> height(static_cast<size_t>(numObjects), 0);
    std::vector<uint64_t> nodes(static_cast<size_t>(numObjects), 0);
    // An explicit stack entry in place of a recursive call; `next` remembers which child to visit
    // when the walk returns to this object.
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Frame> path;
    const auto enter = [&](uint64_t index) {
        Frame frame{index, {}, 0};
        if (!childrenOf(index, frame.children)) return false;
        state[index] = kOnPath;
        // May reallocate `path`, so a reference to an earlier frame must not be used after
        // `enter`.
        path.push_back(std::move(frame));
        return true;
    };
    const auto fail = [&](const char* reason) {
        why = reason;
        return false;
    };
    if (!enter(topObject)) return fail("an object is malformed or out of bounds");
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next < frame.children.size()) {
            const uint64_t child = frame.children[frame.next++];
            // `kOnPath` marks the ancestors of the current object, so meeting one again is a
            // cycle. A `kDone` child is merely shared, and its stored results are reused.
            if (state[child] == kOnPath) return fail("an object contains itself");
            if (state[child] == kUnseen) {
                // Limits the stack during descent. The exact limit is applied to the heights
                // below, because a finished child is not walked again and contributes its depth
                // only through `height`.
                if (path.size() > static_cast<size_t>(maxDepth) + 1)
                    return fail("containers nest too deeply");
                if (!enter(child)) return fail("an object is malformed or out of bounds");
            }
            continue;
        }
        uint32_t h = 0;
        // A shared child counts once per reference. If A holds B twice and B holds C twice, C has
        // 1 value, B 3 and A 7, although there are only three objects.
        uint64_t n = 1;
        for (uint64_t child : frame.children) {
            h = std::max(h, height[child]);
            n += nodes[child];
            if (n > maxNodes) return fail("shared objects expand to too many values");
        }
        // `childrenOf` has rejected other types from 0xA up, so this leaves arrays, sets and
        // dictionaries. A scalar has height 0 and an empty array height 1.
        const bool container = (bytes[offsetOf(frame.index)] >> 4) >= 0xA;
        height[frame.index] = h + (container ? 1 : 0);
        if (height[frame.index] > static_cast<uint32_t>(maxDepth))
            return fail("containers nest too deeply");
        // Results are stored before `pop_back`, which destroys the element that `frame` refers to.
        nodes[frame.index] = n;
        state[frame.index] = kDone;
        path.pop_back();
    }
    return true;
}

} // namespace cfimpl
