/*
 * Arbitrary input bytes are spent in a fixed order: a selector for each identity number, one for
 * the name, then the data blob, which takes whatever is left. The dictionary built from them is
 * restored into one TestUnit that lives across calls, so a call starts from the parameter values
 * the previous one left. Values copied before the restore are compared with those after it, and at
 * the end the unit must accept its own saved state.
 */
#include "RestoreFuzz.h"

#include "TestUnits.h"

#include <array>
#include <cmath>

namespace orvtest {

namespace {

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p(p), n(n) {}
    // Past the end it yields 0, so empty input still builds a state: four expected numbers, no
    // name and no data.
    std::uint8_t byte() { return n ? (--n, *p++) : 0; }
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    std::size_t left() const { return n; }
    // Needs count to be at most left(); blob() passes exactly left(), which may be 0.
    const std::uint8_t* take(std::size_t count) {
        const std::uint8_t* at = p;
        p += count;
        n -= count;
        return at;
    }

private:
    const std::uint8_t* p;
    std::size_t n;
};

// Consumes the caller's reference: the dictionary retains its own through the type callbacks. A
// null value leaves the key out, which is how missing keys arise.
void put(CFMutableDictionaryRef d, CFStringRef key, CFTypeRef value) {
    if (!value) return;
    CFDictionarySetValue(d, key, value);
    CFRelease(value);
}

CFTypeRef number(CFNumberType type, const void* v) {
    return CFNumberCreate(nullptr, type, v);
}

// Mostly the expected value, sometimes a wrong one or a wrong type.
CFTypeRef field(Reader& r, SInt32 expected) {
    // Selectors 0 to 159 of 256 give the expected SInt32, so about 15 percent of uniformly random
    // inputs have all four right. Above that the remainder picks: 161 % 7 is 0 and drops the key.
    const std::uint8_t sel = r.byte();
    if (sel < 160) return number(kCFNumberSInt32Type, &expected);
    switch (sel % 7) {
    case 0:
        return nullptr;
    case 1: {
        const SInt64 v = expected;
        return number(kCFNumberSInt64Type, &v);
    }
    case 2: {
        const SInt32 v = SInt32(r.word());
        return number(kCFNumberSInt32Type, &v);
    }
    case 3: {
        const double v = double(expected) + double(r.byte()) / 256.0;
        return number(kCFNumberFloat64Type, &v);
    }
    case 4: {
        // A word of 0x00010000 becomes 2^32, whose low 32 bits are 0 and would pass for version 0
        // if narrowed.
        const SInt64 v = SInt64(r.word()) << 16;
        return number(kCFNumberSInt64Type, &v);
    }
    case 5:
        return CFStringCreateWithCString(nullptr, "0", kCFStringEncodingUTF8);
    default:
        return CFDataCreate(nullptr, nullptr, 0);
    }
}

CFTypeRef blob(Reader& r) {
    const std::uint8_t sel = r.byte();
    if (sel < 32) return nullptr;
    if (sel < 48) return CFStringCreateWithCString(nullptr, "ORVp", kCFStringEncodingUTF8);
    std::vector<std::uint8_t> bytes;
    // Remainder 0 leaves the magic out, 1 puts raw bytes after it, 2 puts whole records after it.
    if (sel % 3 != 0) bytes = {'O', 'R', 'V', 'p'};
    if (sel % 3 == 2) {
        // Records with plausible ids, so that the record checks are reached often.
        while (r.left() >= 5) {
            // Ids run from 0 to 8, so 7 and 8 name no parameter. Five input bytes become an
            // eight-byte record.
            const std::uint8_t id = r.byte() % (kParamCount + 2);
            const std::uint32_t bits = r.word();
            for (std::uint32_t v : {std::uint32_t(id), bits})
                for (int shift = 24; shift >= 0; shift -= 8)
                    bytes.push_back(std::uint8_t(v >> shift));
        }
    }
    const std::size_t count = r.left(); // the rest of the input, a partial record included
    const std::uint8_t* rest = r.take(count);
    bytes.insert(bytes.end(), rest, rest + count);
    return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

CFTypeRef name(Reader& r) {
    switch (r.byte() % 4) {
    case 0:
        return nullptr;
    case 1:
        return CFStringCreateWithCString(nullptr, "Fuzzed", kCFStringEncodingUTF8);
    case 2: {
        const SInt32 v = 7;
        return number(kCFNumberSInt32Type, &v);
    }
    default:
        return CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    }
}

TestUnit& unit() {
    static const AudioComponentDescription desc{kEffect, fourCC("Fuzz"), kManufacturer, 0, 0};
    static TestUnit u(nullptr, desc);
    return u;
}

} // namespace

bool fuzzRestore(const std::uint8_t* data, std::size_t size) {
    TestUnit& u = unit();
    const auto defs = testParams();
    Reader r(data, size);

    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    put(d, CFSTR("version"), field(r, 0));
    put(d, CFSTR("type"), field(r, SInt32(kEffect)));
    put(d, CFSTR("subtype"), field(r, SInt32(fourCC("Fuzz"))));
    put(d, CFSTR("manufacturer"), field(r, SInt32(kManufacturer)));
    put(d, CFSTR("name"), name(r));
    put(d, CFSTR("data"), blob(r));

    std::array<float, kParamCount> before{};
    for (unsigned i = 0; i < kParamCount; ++i)
        before[i] = u.value(i);

    const OSStatus result = u.restoreClassInfo(d);
    CFRelease(d);

    bool ok = result == noErr || result == kAudioUnitErr_InvalidPropertyValue;
    for (unsigned i = 0; i < kParamCount; ++i) {
        const float v = u.value(i);
        ok = ok && std::isfinite(v) && v >= defs[i].minValue && v <= defs[i].maxValue;
        // Comparing bytes also catches 0.0 turning into -0.0, which == would miss.
        if (result != noErr || defs[i].meter) ok = ok && std::memcmp(&v, &before[i], sizeof v) == 0;
    }
    // From 0.5 upward the switch counts as on, and OUTPUT must then be exactly 0.
    if (u.value(kAutoGain) >= 0.5f) ok = ok && u.value(kOutput) == 0.0f;

    CFMutableDictionaryRef saved = u.copyClassInfo();
    ok = ok && u.restoreClassInfo(saved) == noErr;
    CFRelease(saved);
    return ok;
}

} // namespace orvtest
