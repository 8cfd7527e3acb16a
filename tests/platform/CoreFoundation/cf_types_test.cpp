// Reference counting, numbers, strings, collections, URLs and the clock.
#include "platform/CoreFoundation/CFLeakCheck.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string text(CFStringRef str) {
    const char* p = CFStringGetCStringPtr(str, kCFStringEncodingUTF8);
    return p ? p : "";
}

using CFRefCounting = CFLeakCheck;

TEST_F(CFRefCounting, RetainReleaseAndLiveCount) {
    const CFIndex base = CFStandInLiveObjectCount();
    CFStringRef s = makeCFString("gain");
    EXPECT_EQ(CFStandInLiveObjectCount(), base + 1);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
    EXPECT_EQ(CFStandInLiveObjectCount(), base);
}

TEST_F(CFRefCounting, ConcurrentRetainReleaseKeepsCount) {
    CFHolder<CFDataRef> data(CFDataCreate(nullptr, nullptr, 0));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads make 20000 balanced pairs each. The holder keeps one reference throughout,
        // so the count moves between 1 and 5 and the object cannot be freed midway. A count that
        // is not atomic could lose updates and end up at something other than 1.
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CFRetain(data);
                CFRelease(data);
            }
        });
    }
    // The threads use data by reference, so they have to finish before the count is read and
    // before the holder goes out of scope.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(CFGetRetainCount(data), 1);
}

TEST_F(CFRefCounting, ConstantStringsAreInternedAndImmortal) {
    const CFIndex base = CFStandInLiveObjectCount();
    CFStringRef a = CFSTR("version");
    EXPECT_EQ(a, CFSTR("version"));
    EXPECT_NE(a, CFSTR("versions"));
    for (int i = 0; i < 3; ++i)
        CFRelease(a); // more releases than retains: still alive
    EXPECT_EQ(text(a), "version");
    // Constant strings are left out of the live count; otherwise the first use of a literal in a
    // test would look like a leak to the fixture.
    EXPECT_EQ(CFStandInLiveObjectCount(), base);
    // A copy of an immutable string may share it; either way it is the caller's to release.
    CFStringRef copy = CFStringCreateCopy(nullptr, a);
    EXPECT_TRUE(CFEqual(copy, a));
    CFRelease(copy);
}

TEST_F(CFRefCounting, CollectionsOwnTheirMembersOnlyWithTypeCallBacks) {
    CFHolder<CFStringRef> value(makeCFString("v"));
    CFHolder<CFStringRef> key(makeCFString("k"));
    {
        CFHolder<CFMutableArrayRef> owning(
            CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFHolder<CFMutableArrayRef> plain(CFArrayCreateMutable(nullptr, 0, nullptr));
        CFArrayAppendValue(owning, value);
        CFArrayAppendValue(plain, value);
        // One count is the holder's and one is owning's. The array plain was made without
        // callbacks and adds nothing.
        EXPECT_EQ(CFGetRetainCount(value), 2);
        CFHolder<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(dict, key, value);
        EXPECT_EQ(CFGetRetainCount(key), 2);
        EXPECT_EQ(CFGetRetainCount(value), 3);
        CFDictionarySetValue(dict, key, value); // same value again: no double retain
        EXPECT_EQ(CFGetRetainCount(value), 3);
        CFArrayRemoveValueAtIndex(owning, 0);
        EXPECT_EQ(CFGetRetainCount(value), 2);
    }
    // At the end of the block dict gives back its counts on key and value. The array plain has to
    // leave value alone, as it took no count on it.
    EXPECT_EQ(CFGetRetainCount(value), 1);
    EXPECT_EQ(CFGetRetainCount(key), 1);
}

TEST_F(CFRefCounting, ImmutableObjectsRefuseChanges) {
    const void* values[] = {CFSTR("a")};
    CFHolder<CFArrayRef> array(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks));
    // The cast changes just the static type, so the call compiles; the object still knows that it
    // is immutable and stays as it was.
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(array.ref), CFSTR("b"));
    EXPECT_EQ(CFArrayGetCount(array), 1);
    // With a count of 0 there are no keys or values to read, so both arrays may be null.
    CFHolder<CFDictionaryRef> dict(CFDictionaryCreate(nullptr, nullptr, nullptr, 0,
                                                      &kCFTypeDictionaryKeyCallBacks,
                                                      &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(dict.ref), CFSTR("k"), CFSTR("v"));
    EXPECT_EQ(CFDictionaryGetCount(dict), 0);
}

// ---------------------------------------------------------------------------------------------

struct Conversion {
    const char* name;
    CFNumberType from;
    double value; // exact in every source type used below
    CFNumberType to;
    bool exact;
    double expected; // what lands in the destination
};

// CFNumberCreate reads raw memory whose layout depends on type, so v is first converted to a
// variable of that width. Passing the address of v for kCFNumberSInt32Type would store half of a
// double's bits. v must lie within the range of the source type, since casting an out-of-range
// double to an integer is undefined.
CFNumberRef makeNumber(CFNumberType type, double v) {
    switch (type) {
    case kCFNumberSInt8Type: {
        auto x = static_cast<SInt8>(v);
        return CFNumberCreate(nullptr, type, &x);
    }
    case kCFNumberSInt16Type: {
        auto x = static_cast<SInt16>(v);
        return CFNumberCreate(nullptr, type, &x);
    }
    // Int shares the 32-bit branch and CFIndex the 64-bit one below, while type is passed on
    // unchanged so that the number can report the type it was made with.
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        auto x = static_cast<SInt32>(v);
        return CFNumberCreate(nullptr, type, &x);
    }
    case kCFNumberSInt64Type:
    case kCFNumberCFIndexType: {
        auto x = static_cast<SInt64>(v);
        return CFNumberCreate(nullptr, type, &x);
    }
    case kCFNumberFloat32Type: {
        auto x = static_cast<Float32>(v);
        return CFNumberCreate(nullptr, type, &x);
    }
    default:
        // Passes the double itself, so just the 64-bit floating-point types may end up here.
        return CFNumberCreate(nullptr, type, &v);
    }
}

// The mirror of makeNumber: reads into a variable of the matching width and widens it to double.
// The verdict on loss travels separately in ok, because a lossy read still yields a value that the
// conversion table checks.
double readAs(CFNumberRef n, CFNumberType type, bool& ok) {
    switch (type) {
    case kCFNumberSInt8Type: {
        SInt8 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        return x;
    }
    case kCFNumberSInt16Type: {
        SInt16 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        return x;
    }
    case kCFNumberSInt32Type: {
        SInt32 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        return x;
    }
    case kCFNumberSInt64Type: {
        SInt64 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        // May round: the SInt64 maximum 9223372036854775807 becomes 2^63. The literal in the
        // conversion table rounds the same way, so the two still match.
        return static_cast<double>(x);
    }
    case kCFNumberFloat32Type: {
        Float32 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        return x;
    }
    default: {
        Float64 x = 0;
        ok = CFNumberGetValue(n, type, &x);
        return x;
    }
    }
}

using CFNumberConversion = CFLeakCheck;

TEST_F(CFNumberConversion, ReportsLossyConversions) {
    const double two40 = std::ldexp(1.0, 40);
    const double two53 = std::ldexp(1.0, 53);
    // The rules behind the expected values: an out-of-range number is clamped to the nearest limit
    // (300 to 127, -40000 to -32768, 1e300 to FLT_MAX), a fraction is cut toward zero (-2.75 to
    // -2), and a Float32 takes the nearest value it can hold. It has 24 significant bits, so
    // 16777217, which is 2^24 + 1, becomes 16777216. In these cases a result is written and the
    // call still reports false.
    const Conversion cases[] = {
        {"small int narrows", kCFNumberSInt32Type, 7, kCFNumberSInt8Type, true, 7},
        {"int too big for SInt8", kCFNumberSInt32Type, 300, kCFNumberSInt8Type, false, 127},
        {"int too small for SInt16", kCFNumberSInt32Type, -40000, kCFNumberSInt16Type, false,
         -32768},
        {"2^40 to SInt32", kCFNumberSInt64Type, two40, kCFNumberSInt32Type, false, 2147483647},
        {"SInt32 minimum survives", kCFNumberSInt64Type, -2147483648.0, kCFNumberSInt32Type, true,
         -2147483648.0},
        {"fraction to SInt32", kCFNumberFloat64Type, 1.5, kCFNumberSInt32Type, false, 1},
        {"negative fraction truncates", kCFNumberFloat64Type, -2.75, kCFNumberSInt16Type, false,
         -2},
        {"whole double to SInt16", kCFNumberFloat64Type, -2.0, kCFNumberSInt16Type, true, -2},
        {"double beyond SInt64", kCFNumberFloat64Type, 1e19, kCFNumberSInt64Type, false,
         9223372036854775807.0},
        {"double 0.1 to Float32", kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, false,
         static_cast<double>(0.1f)},
        {"double 0.5 to Float32", kCFNumberFloat64Type, 0.5, kCFNumberFloat32Type, true, 0.5},
        {"double beyond Float32", kCFNumberFloat64Type, 1e300, kCFNumberFloat32Type, false,
         FLT_MAX},
        {"Float32 widens", kCFNumberFloat32Type, static_cast<double>(0.1f), kCFNumberFloat64Type,
         true, static_cast<double>(0.1f)},
        {"2^53 to Float64", kCFNumberSInt64Type, two53, kCFNumberFloat64Type, true, two53},
        {"2^24+1 to Float32", kCFNumberIntType, 16777217, kCFNumberFloat32Type, false, 16777216},
        {"SInt8 widens", kCFNumberSInt8Type, -128, kCFNumberSInt64Type, true, -128},
        {"CFIndex to Float64", kCFNumberCFIndexType, 12345, kCFNumberFloat64Type, true, 12345},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        CFHolder<CFNumberRef> n(makeNumber(c.from, c.value));
        EXPECT_EQ(CFNumberGetType(n), c.from) << "the stored type is kept";
        bool ok = false;
        const double got = readAs(n, c.to, ok);
        EXPECT_EQ(ok, c.exact);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(CFNumberConversion, NonFiniteAndLargeIntegerEdges) {
    const double nan = std::nan("");
    CFHolder<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberFloat64Type, &nan));
    SInt32 i = 1;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &i));
    Float32 f = 0;
    // NaN to NaN counts as lossless. A conversion that detects loss by comparing the result with
    // the source would get this wrong, as NaN is not equal to itself.
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat32Type, &f));
    EXPECT_TRUE(std::isnan(f));

    const SInt64 big = (SInt64{1} << 53) + 1; // not representable as a double
    CFHolder<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    Float64 d = 0;
    // The value is 9007199254740993, and the nearest doubles are 9007199254740992 and
    // 9007199254740994, so the read must report a loss.
    EXPECT_FALSE(CFNumberGetValue(b, kCFNumberFloat64Type, &d));
    SInt64 back = 0;
    EXPECT_TRUE(CFNumberGetValue(b, kCFNumberSInt64Type, &back));
    EXPECT_EQ(back, big);
}

TEST_F(CFNumberConversion, EqualityAndHashIgnoreTheStoredType) {
    const SInt32 three = 3;
    const Float64 threeD = 3.0, threeHalf = 3.5;
    CFHolder<CFNumberRef> a(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
    CFHolder<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeD));
    CFHolder<CFNumberRef> c(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeHalf));
    EXPECT_TRUE(CFEqual(a, b));
    // Objects that compare equal must hash equal, or a dictionary keyed by the SInt32 3 could miss
    // a lookup with the Float64 3.0.
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, c));
    EXPECT_EQ(CFNumberCompare(a, c, nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFNumberCompare(c, a, nullptr), kCFCompareGreaterThan);
    EXPECT_FALSE(CFEqual(a, kCFBooleanTrue));
}

// ---------------------------------------------------------------------------------------------

using CFStrings = CFLeakCheck;

TEST_F(CFStrings, GetCStringFailsWhenTheBufferIsTooSmall) {
    CFHolder<CFStringRef> s(makeCFString("Thrusta")); // 7 bytes + NUL
    struct Case {
        CFIndex size;
        bool ok;
    };
    // 8 is the smallest size that holds the text and its terminator, and 7 is the largest that
    // fails.
    for (const Case c : {Case{8, true}, Case{64, true}, Case{7, false}, Case{1, false}}) {
        SCOPED_TRACE(c.size);
        char buf[64];
        // Filling with x first means that the empty string expected on failure must have been
        // written by the call.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(CFStringGetCString(s, buf, c.size, kCFStringEncodingUTF8), c.ok);
        EXPECT_STREQ(buf, c.ok ? "Thrusta" : "");
    }
}

TEST_F(CFStrings, EncodingsAndUtf16Length) {
    CFHolder<CFStringRef> s(makeCFString("d\xC3\xA9j\xC3\xA0 \xF0\x9F\x8E\x9B")); // "déjà 🎛"
    // The four letters and the space take one unit each, which with the pair for the emoji makes
    // 7. The UTF-8 form has 11 bytes, so a length counted in bytes would fail.
    EXPECT_EQ(CFStringGetLength(s), 7); // the emoji takes two UTF-16 units
    char buf[32];
    EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingASCII));
    // Both accented letters exist in Latin-1, so it is the emoji alone that makes this fail; the
    // string without it converts below.
    EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingISOLatin1));
    EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingASCII), nullptr);

    CFHolder<CFStringRef> latin(makeCFString("d\xC3\xA9j\xC3\xA0"));
    ASSERT_TRUE(CFStringGetCString(latin, buf, sizeof buf, kCFStringEncodingISOLatin1));
    EXPECT_STREQ(buf, "d\xE9j\xE0");
    CFHolder<CFStringRef> fromLatin(
        CFStringCreateWithCString(nullptr, "d\xE9j\xE0", kCFStringEncodingISOLatin1));
    EXPECT_TRUE(CFEqual(fromLatin, latin));

    // The byte 0xFF occurs in no valid UTF-8 text. Creation fails as a whole and returns null, so
    // there is nothing to release.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "bad \xFF byte", kCFStringEncodingUTF8), nullptr);
    // A lenient decoder would read these two bytes as a slash, giving one character two spellings.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC0\xAF", kCFStringEncodingUTF8), nullptr)
        << "overlong encoding";
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xED\xA0\x80", kCFStringEncodingUTF8), nullptr)
        << "surrogate";
}

TEST_F(CFStrings, FormatAndMutation) {
    const SInt32 n = 42;
    CFHolder<CFNumberRef> num(CFNumberCreate(nullptr, kCFNumberSInt32Type, &n));
    // Variadic arguments get no implicit conversion to CFNumberRef, so the number has to be passed
    // as num.ref and not as the holder.
    CFHolder<CFStringRef> s(CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("%@=%@ %d%% %.2f %s %5ld|%-3c|%llu"), CFSTR("gain"), num.ref, -7,
        1.255, "dB", 123L, 'x', 18446744073709551615ull));
    // The padding counts: %5ld gives two spaces and 123, %-3c gives x and two spaces. 1.255 prints
    // as 1.25 because the nearest double is slightly below it. The last number is 2^64 - 1, which
    // a signed conversion would show as -1.
    EXPECT_EQ(text(s), "gain=42 -7% 1.25 dB   123|x  |18446744073709551615");

    CFHolder<CFMutableStringRef> m(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(m, CFSTR("QUORVEL."));
    CFStringAppendCString(m, "Thrusta", kCFStringEncodingUTF8);
    CFStringAppendFormat(m, nullptr, CFSTR(".%s"), "uiScale");
    EXPECT_EQ(text(m), "QUORVEL.Thrusta.uiScale");
    EXPECT_TRUE(CFStringHasPrefix(m, CFSTR("QUORVEL.")));
    // With case ignored the words tie, and the numeric flag then compares 10 with 9. Character by
    // character, 1 would sort before 9 and the result would be the opposite.
    EXPECT_EQ(CFStringCompare(CFSTR("preset 10"), CFSTR("Preset 9"),
                              kCFCompareCaseInsensitive | kCFCompareNumerically),
              kCFCompareGreaterThan);
    CFHolder<CFStringRef> copy(CFStringCreateCopy(nullptr, m));
    CFStringAppend(m, CFSTR("!"));
    EXPECT_EQ(text(copy), "QUORVEL.Thrusta.uiScale") << "a copy does not follow the original";
}

// ---------------------------------------------------------------------------------------------

using CFDictionaries = CFLeakCheck;

TEST_F(CFDictionaries, StringKeysCompareByValue) {
    CFHolder<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFHolder<CFStringRef> key1(makeCFString("manufacturer"));
    CFHolder<CFStringRef> key2(makeCFString("manufacturer"));
    // Fatal, because with one shared object the lookups below would succeed by pointer and prove
    // nothing about comparing text.
    ASSERT_NE(key1.ref, key2.ref);
    const SInt32 a = 1, b = 2;
    CFHolder<CFNumberRef> one(CFNumberCreate(nullptr, kCFNumberSInt32Type, &a));
    CFHolder<CFNumberRef> two(CFNumberCreate(nullptr, kCFNumberSInt32Type, &b));

    CFDictionarySetValue(dict, key1, one);
    EXPECT_EQ(CFDictionaryGetValue(dict, key2), one.ref);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("manufacturer")), one.ref);
    CFDictionarySetValue(dict, key2, two);
    EXPECT_EQ(CFDictionaryGetCount(dict), 1);
    EXPECT_EQ(CFDictionaryGetValue(dict, key1), two.ref);
    EXPECT_EQ(CFGetRetainCount(one), 1) << "the replaced value is released";
    CFDictionaryAddValue(dict, key1, one); // present: no change
    EXPECT_EQ(CFDictionaryGetValue(dict, key1), two.ref);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("missing")), nullptr);
    CFDictionaryRemoveValue(dict, CFSTR("manufacturer"));
    EXPECT_EQ(CFDictionaryGetCount(dict), 0);
    EXPECT_EQ(CFGetRetainCount(two), 1);
}

TEST_F(CFDictionaries, NullCallBacksCompareByPointerAndDoNotRetain) {
    // Declared before the keys, so it is destroyed after them and by then holds dangling pointers.
    // That works because a dictionary without callbacks neither retains nor releases its members.
    CFHolder<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    CFHolder<CFStringRef> key1(makeCFString("k"));
    CFHolder<CFStringRef> key2(makeCFString("k"));
    // key1 is both key and value here, so a dictionary that retained either would raise its count
    // above 1.
    CFDictionarySetValue(dict, key1, key1);
    CFDictionarySetValue(dict, key2, key2);
    EXPECT_EQ(CFDictionaryGetCount(dict), 2);
    EXPECT_EQ(CFDictionaryGetValue(dict, key2), key2.ref);
    EXPECT_EQ(CFGetRetainCount(key1), 1);
}

TEST_F(CFDictionaries, KeysAndValuesInInsertionOrderAndCopies) {
    CFHolder<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    const char* names[] = {"version", "type", "subtype", "manufacturer", "data", "name"};
    for (int i = 0; i < 6; ++i) {
        CFHolder<CFStringRef> k(makeCFString(names[i]));
        CFHolder<CFNumberRef> v(CFNumberCreate(nullptr, kCFNumberIntType, &i));
        CFDictionarySetValue(dict, k, v);
    }
    // Takes an entry from the middle: the later ones must close up in order, not have the last one
    // moved into the gap.
    CFDictionaryRemoveValue(dict, CFSTR("subtype"));
    const void* keys[5];
    const void* values[5];
    // Fatal, because the next call writes one pointer per entry into arrays of five.
    ASSERT_EQ(CFDictionaryGetCount(dict), 5);
    CFDictionaryGetKeysAndValues(dict, keys, values);
    const char* expected[] = {"version", "type", "manufacturer", "data", "name"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text(static_cast<CFStringRef>(keys[i])), expected[i]);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("name")), values[4]);

    CFHolder<CFDictionaryRef> copy(CFDictionaryCreateCopy(nullptr, dict));
    EXPECT_TRUE(CFEqual(copy, dict));
    CFDictionaryRemoveValue(dict, CFSTR("name"));
    EXPECT_FALSE(CFEqual(copy, dict));
    EXPECT_EQ(CFDictionaryGetCount(copy), 5);
}

TEST_F(CFDictionaries, CopyStringKeyCallBacksCopyMutableKeys) {
    CFHolder<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFHolder<CFMutableStringRef> key(CFStringCreateMutableCopy(nullptr, 0, CFSTR("drawer")));
    // These callbacks store a copy of the key. Had the dictionary kept the mutable string itself,
    // the append below would change a key already in the table, and its hash would no longer match
    // the one it was stored under.
    CFDictionarySetValue(dict, key, kCFBooleanTrue);
    CFStringAppend(key, CFSTR("Open"));
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("drawer")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(dict, key), nullptr);
}

TEST_F(CFDictionaries, ArraysFindValuesThroughTheirCallBacks) {
    CFHolder<CFStringRef> stored(makeCFString("Vocal"));
    CFHolder<CFStringRef> probe(makeCFString("Vocal"));
    const void* values[] = {CFSTR("Drums"), stored.ref};
    CFHolder<CFArrayRef> typed(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    CFHolder<CFArrayRef> plain(CFArrayCreate(nullptr, values, 2, nullptr));
    // probe has the same text as stored but another address. The array typed compares by value and
    // finds index 1; plain compares pointers and finds just stored itself.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(typed, CFRangeMake(0, 2), probe), 1);
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(plain, CFRangeMake(0, 2), probe), kCFNotFound);
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(plain, CFRangeMake(0, 2), stored), 1);
    EXPECT_EQ(CFArrayGetValueAtIndex(typed, 2), nullptr);

    CFHolder<CFMutableArrayRef> sorted(CFArrayCreateMutableCopy(nullptr, 0, typed));
    CFArrayAppendValue(sorted, CFSTR("Bass"));
    CFArraySortValues(
        sorted, CFRangeMake(0, 3),
        [](const void* a, const void* b, void*) {
            return CFStringCompare(static_cast<CFStringRef>(a), static_cast<CFStringRef>(b), 0);
        },
        nullptr);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(sorted, 0))), "Bass");
    EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(sorted, 2))), "Vocal");
}

// ---------------------------------------------------------------------------------------------

using CFURLs = CFLeakCheck;

// The path string is owned and released here; text has copied its bytes by then. Suited to URLs
// that have a file path: the web URL further down has none and is checked by a direct call.
std::string pathOf(CFURLRef url) {
    CFHolder<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return text(path);
}

TEST_F(CFURLs, FileSystemPathEditing) {
    CFHolder<CFURLRef> file(CFURLCreateWithFileSystemPath(
        nullptr, CFSTR("/Library/Audio/Presets/My Rack.aupreset"), kCFURLPOSIXPathStyle, false));
    EXPECT_EQ(text(CFURLGetString(file)), "file:///Library/Audio/Presets/My%20Rack.aupreset");
    CFHolder<CFStringRef> ext(CFURLCopyPathExtension(file));
    EXPECT_EQ(text(ext), "aupreset");
    CFHolder<CFStringRef> last(CFURLCopyLastPathComponent(file));
    EXPECT_EQ(text(last), "My Rack.aupreset");

    CFHolder<CFURLRef> folder(CFURLCreateCopyDeletingLastPathComponent(nullptr, file));
    EXPECT_EQ(pathOf(folder), "/Library/Audio/Presets");
    EXPECT_TRUE(CFURLHasDirectoryPath(folder));
    EXPECT_EQ(text(CFURLGetString(folder)), "file:///Library/Audio/Presets/");
    CFHolder<CFURLRef> sub(
        CFURLCreateCopyAppendingPathComponent(nullptr, folder, CFSTR("QUORVEL"), true));
    EXPECT_EQ(pathOf(sub), "/Library/Audio/Presets/QUORVEL");
    CFHolder<CFURLRef> root(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/"), 0, true));
    CFHolder<CFURLRef> rootParent(CFURLCreateCopyDeletingLastPathComponent(nullptr, root));
    // The root has no parent, so deleting its last component must give the root again and not an
    // empty path.
    EXPECT_EQ(pathOf(rootParent), "/");

    char buf[64];
    const std::string full = "/Library/Audio/Presets/My Rack.aupreset";
    // The path has 39 characters, so 40 bytes with the terminator succeed and 39 bytes, as tried
    // below, fail.
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(file, true, reinterpret_cast<UInt8*>(buf),
                                                 static_cast<CFIndex>(full.size() + 1)));
    EXPECT_EQ(std::string(buf), full);
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(file, true, reinterpret_cast<UInt8*>(buf),
                                                  static_cast<CFIndex>(full.size())));
}

TEST_F(CFURLs, RelativePathsAndUrlStrings) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is resolved against the working directory, with the double slash merged and
    // the trailing one dropped.
    CFHolder<CFURLRef> rel(
        CFURLCreateWithFileSystemPath(nullptr, CFSTR("a//b/"), kCFURLPOSIXPathStyle, false));
    EXPECT_EQ(pathOf(rel), std::string(cwd) + "/a/b");

    CFHolder<CFURLRef> fromText(
        CFURLCreateWithString(nullptr, CFSTR("file:///tmp/a%20b/"), nullptr));
    ASSERT_NE(fromText.ref, nullptr);
    EXPECT_EQ(pathOf(fromText), "/tmp/a b");
    EXPECT_TRUE(CFURLHasDirectoryPath(fromText));
    // The escape %00 would decode to a NUL and cut the path short for C callers, so the string is
    // refused.
    EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("file:///tmp/%00x"), nullptr), nullptr);
    EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("no scheme"), nullptr), nullptr);

    CFHolder<CFURLRef> web(
        CFURLCreateWithString(nullptr, CFSTR("https://example.com/v/latest.json"), nullptr));
    ASSERT_NE(web.ref, nullptr);
    EXPECT_EQ(CFURLCopyFileSystemPath(web, kCFURLPOSIXPathStyle), nullptr);
    CFHolder<CFStringRef> scheme(CFURLCopyScheme(web));
    EXPECT_EQ(text(scheme), "https");
}

// ---------------------------------------------------------------------------------------------

using CFMisc = CFLeakCheck;

TEST_F(CFMisc, MutableDataAppendsItself) {
    const UInt8 bytes[] = {1, 2, 3};
    CFHolder<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
    CFDataAppendBytes(data, bytes, 3);
    // The source lies inside the buffer being grown. If growing moves the buffer, the bytes have
    // to be taken from its new place or copied first.
    CFDataAppendBytes(data, CFDataGetBytePtr(data), CFDataGetLength(data));
    // Growing from 6 to 8 bytes must fill the new ones with zeros.
    CFDataSetLength(data, 8);
    const UInt8 expected[] = {1, 2, 3, 1, 2, 3, 0, 0};
    ASSERT_EQ(CFDataGetLength(data), 8);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(data), expected, 8), 0);
}

TEST_F(CFMisc, AbsoluteTimeCountsFrom2001) {
    // 978307200 is the number of seconds from 1970 to 2001: 31 years with 8 leap days make 11323
    // days of 86400 seconds.
    const double expected = static_cast<double>(std::time(nullptr)) - 978307200.0;
    // std::time gives whole seconds, so up to a second of difference is normal; 2.0 leaves room
    // for that and for the time between the calls.
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent(), expected, 2.0);
}

TEST_F(CFMisc, ErrorsCarryDomainCodeAndDescription) {
    CFHolder<CFErrorRef> plain(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr));
    EXPECT_EQ(CFErrorGetCode(plain), 2);
    EXPECT_TRUE(CFEqual(CFErrorGetDomain(plain), CFSTR("NSPOSIXErrorDomain")));
    CFHolder<CFStringRef> generic(CFErrorCopyDescription(plain));
    // Without user info the description is made up from what the error has, and must at least name
    // the domain.
    EXPECT_NE(text(generic).find("NSPOSIXErrorDomain"), std::string::npos);

    const void* keys[] = {kCFErrorLocalizedDescriptionKey};
    const void* values[] = {CFSTR("Disk full")};
    CFHolder<CFDictionaryRef> info(CFDictionaryCreate(nullptr, keys, values, 1,
                                                      &kCFTypeDictionaryKeyCallBacks,
                                                      &kCFTypeDictionaryValueCallBacks));
    CFHolder<CFErrorRef> err(CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -34, info));
    CFHolder<CFStringRef> desc(CFErrorCopyDescription(err));
    // A description supplied in the user info takes precedence over a generated one.
    EXPECT_EQ(text(desc), "Disk full");
}

} // namespace
