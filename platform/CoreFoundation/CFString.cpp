// CFString: UTF-8 text, constant strings, conversion to and from C strings.
#include "CoreFoundation/CFStringObject.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

using namespace cfimpl;

namespace {

// The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass the
// comparison. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes in an encoding to UTF-8; false when they are not valid in it.
bool decodeBytes(std::string_view bytes, CFStringEncoding encoding, std::string& out) {
    switch (encoding) {
    case kCFStringEncodingUTF8:
        // A leading byte order mark is dropped and does not become part of the text.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        if (!isValidUtf8(bytes)) return false;
        out.assign(bytes);
        return true;
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
        // Bytes below 0x80 are already valid UTF-8 and can be copied as they are. For both
        // encodings a higher byte makes the conversion fail; it is not mapped.
        if (!isAscii(bytes)) return false;
        out.assign(bytes);
        return true;
    case kCFStringEncodingISOLatin1: {
        // Latin-1 values equal the first 256 code points, so each byte becomes one unit. The
        // constructor may sign-extend, turning E9 into FFE9, so the loop writes every unit again
        // from the unsigned byte.
        std::u16string units(bytes.begin(), bytes.end());
        for (size_t i = 0; i < bytes.size(); ++i)
            units[i] = static_cast<unsigned char>(bytes[i]);
        out = fromUtf16(reinterpret_cast<const UniChar*>(units.data()), units.size());
        return true;
    }
    default:
        return false;
    }
}

// UTF-8 text to bytes in an encoding; false when some character has no representation.
bool encodeText(const std::string& text, CFStringEncoding encoding, std::string& out) {
    switch (encoding) {
    case kCFStringEncodingUTF8:
        out = text;
        return true;
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
        if (!isAscii(text)) return false;
        out = text;
        return true;
    case kCFStringEncodingISOLatin1: {
        out.clear();
        // Characters beyond U+FFFF arrive as surrogates, which are above 0xFF and fail too. On
        // failure `out` may hold a partial result, so callers must ignore it.
        for (char16_t unit : toUtf16(text)) {
            if (unit > 0xFF) return false;
            out += static_cast<char>(unit);
        }
        return true;
    }
    default:
        return false;
    }
}

// Bytes of multi-byte UTF-8 characters are 0x80 or higher, so they pass through unchanged and the
// text stays valid.
std::string toLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Compares digit runs by their numeric value.
int compareNumerically(const std::string& a, const std::string& b) {
    // Walks both strings in step, treating a digit run on both sides as one item. For `file2` and
    // `file10` the runs are 2 and 10, and the shorter run makes `file2` the lesser.
    size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            size_t si = i, sj = j;
            // Stops before the last digit, so `000` keeps one zero to compare.
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. No integer is built, so runs of any length work.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            // Both positions skip the full runs, zeros included, so `a01` and `a1` compare as
            // equal.
            i = ei, j = ej;
        } else {
            // Comparing unsigned bytes places multi-byte UTF-8 characters after ASCII, whatever
            // the signedness of `char`.
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i, ++j;
        }
    }
    // Everything matched up to the end of one string, so the one with text left over is the
    // greater.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

namespace cfimpl {

// Does not check the text, so callers must pass valid UTF-8.
CFStringRef makeString(std::string utf8) {
    return new CFOpaqueString(std::move(utf8), false);
}

CFMutableStringRef makeMutableString(std::string utf8) {
    return new CFOpaqueString(std::move(utf8), true);
}

// Null reads as empty text, which spares the comparison and number functions a null test. The
// reference points into the object, so it must not be used after the string is freed.
const std::string& stringText(CFStringRef str) {
    static const std::string kEmpty;
    return str ? str->text : kEmpty;
}

} // namespace cfimpl

CFTypeID CFStringGetTypeID(void) {
    return kStringType;
}

CFStringRef CFStandInMakeConstantString(const char* cStr) {
    if (cStr == nullptr) return nullptr;
    // Never destroyed: constant strings outlive every static destructor.
    static auto* mutex = new std::mutex;
    static auto* table = new std::unordered_map<std::string, CFOpaqueString*>;
    // Held across lookup and insertion, so two threads asking for the same literal get one object.
    std::lock_guard<std::mutex> lock(*mutex);
    // The lookup goes by content, so equal literals at different addresses share an object. The
    // key is the original bytes and not the repaired text; otherwise a literal with invalid bytes
    // would never be found again.
    auto it = table->find(cStr);
    if (it != table->end()) return it->second;
    std::string text(cStr);
    if (!isValidUtf8(text)) {
        // Invalid bytes of a literal become U+FFFD so the object stays well-formed.
        std::u16string units = toUtf16(text);
        text = fromUtf16(reinterpret_cast<const UniChar*>(units.data()), units.size());
    }
    auto* str = new CFOpaqueString(std::move(text), Object::ImmortalTag{});
    table->emplace(cStr, str);
    return str;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    std::string text;
    // The C string becomes a view that ends at its first NUL.
    if (!decodeBytes(cStr, encoding, text)) return nullptr;
    return makeString(std::move(text));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    // A null pointer is accepted with a count of 0 and gives an empty string. A negative count
    // must be stopped here because the cast to `size_t` would make it huge.
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    std::string text;
    std::string_view view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
    if (!decodeBytes(view, encoding, text)) return nullptr;
    return makeString(std::move(text));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
    return makeString(fromUtf16(chars, static_cast<size_t>(numChars)));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    if (theString == nullptr) return nullptr;
    // An immutable string can be shared, so the copy is just another reference. A mutable one
    // needs its own text, or later appends would show in the copy. The caller owes one release in
    // both cases.
    if (!theString->isMutable) return static_cast<CFStringRef>(CFRetain(theString));
    return makeString(theString->text);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
    if (str == nullptr) return nullptr;
    // Ranges count UTF-16 units while the text is stored as UTF-8. A character such as U+1F600
    // takes four bytes but two units, so byte offsets would not do.
    std::u16string units = toUtf16(str->text);
    if (range.location < 0 || range.length < 0 ||
        range.location + range.length > static_cast<CFIndex>(units.size()))
        return nullptr;
    return makeString(fromUtf16(reinterpret_cast<const UniChar*>(units.data()) + range.location,
                                static_cast<size_t>(range.length)));
}

// The length argument is ignored, so it sets no limit on growth.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return makeMutableString({});
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    // Null gives an empty mutable string here, whereas `CFStringCreateCopy` returns null.
    return makeMutableString(stringText(theString));
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    if (theString == nullptr || appendedString == nullptr) return;
    if (!checkMutable(theString->isMutable, __func__)) return;
    // Appending a string to itself works, since `std::string` handles its own contents as the
    // source.
    theString->text += appendedString->text;
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr,
                           CFStringEncoding encoding) {
    if (theString == nullptr || cStr == nullptr) return;
    if (!checkMutable(theString->isMutable, __func__)) return;
    // Decoding goes to a temporary first, so bytes that are invalid in the encoding leave the
    // string unchanged. The caller is not told.
    std::string text;
    if (decodeBytes(cStr, encoding, text)) theString->text += text;
}

CFIndex CFStringGetLength(CFStringRef theString) {
    return theString ? utf16Length(theString->text) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    if (theString == nullptr || idx < 0) return 0;
    // Converts the whole text on each call, so reading a long string index by index takes
    // quadratic time. An index out of range gives 0, which looks the same as a real U+0000.
    std::u16string units = toUtf16(theString->text);
    return idx < static_cast<CFIndex>(units.size()) ? units[static_cast<size_t>(idx)] : 0;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    if (theString == nullptr || buffer == nullptr || range.location < 0 || range.length <= 0)
        return;
    std::u16string units = toUtf16(theString->text);
    // A range past the end writes nothing, so the buffer keeps its old content. The caller must
    // provide room for `range.length` units.
    if (range.location + range.length > static_cast<CFIndex>(units.size())) return;
    std::copy_n(units.begin() + range.location, range.length, buffer);
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (buffer == nullptr || bufferSize <= 0) return false;
    // Terminated before the other checks, so each later failure leaves an empty C string.
    buffer[0] = '\0';
    if (theString == nullptr) return false;
    std::string bytes;
    if (!encodeText(theString->text, encoding, bytes)) return false;
    // The extra 1 is for the terminator: 5 bytes of text need a buffer of 6. Text that does not
    // fit is refused and not cut short.
    if (static_cast<CFIndex>(bytes.size()) + 1 > bufferSize) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
    if (theString == nullptr) return nullptr;
    // Returns the object's own storage, so the pointer becomes invalid when the string is modified
    // or freed.
    if (encoding == kCFStringEncodingUTF8) return theString->text.c_str();
    const bool asciiCompatible = encoding == kCFStringEncodingASCII ||
                                 encoding == kCFStringEncodingMacRoman ||
                                 encoding == kCFStringEncodingISOLatin1;
    // ASCII text has the same bytes in these encodings, so the stored UTF-8 can serve directly.
    // For other text the caller has to convert with `CFStringGetCString`.
    return asciiCompatible && isAscii(theString->text) ? theString->text.c_str() : nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) return kCFNotFound;
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units. A length of 10 gives 30, without room for a terminator.
    return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions) {
    // Copies are taken because folding case rewrites the text. A null string compares equal to an
    // empty one.
    std::string a = stringText(theString1);
    std::string b = stringText(theString2);
    if (compareOptions & kCFCompareCaseInsensitive) {
        a = toLowerAscii(std::move(a));
        b = toLowerAscii(std::move(b));
    }
    int c = (compareOptions & kCFCompareNumerically) ? compareNumerically(a, b) : a.compare(b);
    if (compareOptions & kCFCompareBackwards) c = -c;
    return c < 0 ? kCFCompareLessThan : c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
    // An empty or null prefix matches every string.
    return stringText(theString).starts_with(stringText(prefix));
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
    return stringText(theString).ends_with(stringText(suffix));
}

SInt32 CFStringGetIntValue(CFStringRef str) {
    // Parsing stops at the first non-digit, so `42abc` gives 42 and `abc` gives 0. The wide type
    // lets 3000000000 be read whole and then clamped to 2147483647.
    const long long v = std::strtoll(stringText(str).c_str(), nullptr, 10);
    return static_cast<SInt32>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

double CFStringGetDoubleValue(CFStringRef str) {
    // Independent of the C locale: the decimal separator is always '.'.
    std::string_view text = stringText(str);
    // `std::from_chars` accepts neither leading blanks nor a plus sign, so both are removed first.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    // Trailing text is ignored, so `1.5kg` gives 1.5. Without a number `value` keeps its initial
    // 0.0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}
