// Property lists: XML and binary round trips, reading a handwritten file, hostile input.
#include "platform/CoreFoundation/CFLeakCheck.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CFPropertyLists = CFLeakCheck;

// Turns a missing string, or one with no direct UTF-8 pointer, into an empty one, so a failed
// lookup shows up as a text mismatch. The result is a copy that outlives str.
std::string text(CFStringRef str) {
    const char* p = str ? CFStringGetCStringPtr(str, kCFStringEncodingUTF8) : nullptr;
    return p ? p : "";
}

// Copies by length and not up to a terminator, so the zero bytes inside binary property lists and
// data values survive.
std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                       static_cast<size_t>(CFDataGetLength(data)));
}

CFDataRef dataOf(const std::string& bytes) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

// Follows the CF Create rule: a non-null result belongs to the caller, as does an error stored
// through the pointer. With the defaults it asks for immutable containers and reports neither
// format nor error.
CFTypeRef parse(const std::string& bytes, CFErrorRef* error = nullptr,
                CFOptionFlags options = kCFPropertyListImmutable,
                CFPropertyListFormat* format = nullptr) {
    CFHolder<CFDataRef> data(dataOf(bytes));
    return CFPropertyListCreateWithData(nullptr, data, options, format, error);
}

// Builds a property list that uses every value type, nested two levels deep.
CFMutableDictionaryRef makeSample() {
    // The type callbacks make the dictionary retain what is put in. The holders below can then
    // drop their own references at the end of the function, while root, returned without a holder,
    // carries the values to the caller.
    CFMutableDictionaryRef root = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // A round trip can lose something different with these numbers: -2^40 does not fit in 32 bits,
    // 1/3 can need 17 significant digits to come back exactly, and 0.5 changes its type but not
    // its value when read as Float64.
    const SInt32 version = 0;
    const SInt64 big = -(SInt64{1} << 40);
    const Float64 third = 1.0 / 3.0;
    const Float32 half = 0.5f;
    // The 13 bytes include zeros and 0xFF, which text handling would cut or mangle. As 13 is not a
    // multiple of 3, the Base64 in the XML form also has to end in padding.
    const UInt8 blob[] = {'O', 'R', 'V', 'p', 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0xFF};
    CFHolder<CFNumberRef> v(CFNumberCreate(nullptr, kCFNumberSInt32Type, &version));
    CFHolder<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    CFHolder<CFNumberRef> t(CFNumberCreate(nullptr, kCFNumberFloat64Type, &third));
    CFHolder<CFNumberRef> h(CFNumberCreate(nullptr, kCFNumberFloat32Type, &half));
    CFHolder<CFDataRef> d(CFDataCreate(nullptr, blob, sizeof blob));
    CFHolder<CFStringRef> odd(CFStringCreateWithCString(
        nullptr, "<&> \"quoted\" 'é' \xF0\x9F\x8E\x9B", kCFStringEncodingUTF8));
    CFDictionarySetValue(root, CFSTR("version"), v);
    CFDictionarySetValue(root, CFSTR("name"), odd);
    CFDictionarySetValue(root, CFSTR("data"), d);
    CFHolder<CFMutableArrayRef> list(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    // The order matters: the XML test expects the SInt64 at index 0 and the Float64 at index 1.
    CFArrayAppendValue(list, b);
    CFArrayAppendValue(list, t);
    CFArrayAppendValue(list, h);
    CFArrayAppendValue(list, kCFBooleanTrue);
    CFArrayAppendValue(list, kCFBooleanFalse);
    CFArrayAppendValue(list, CFSTR(""));
    CFHolder<CFMutableDictionaryRef> inner(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(inner, CFSTR("list"), list);
    CFHolder<CFDataRef> empty(CFDataCreate(nullptr, nullptr, 0));
    CFDictionarySetValue(inner, CFSTR("empty data"), empty);
    CFDictionarySetValue(root, CFSTR("inner"), inner);
    return root;
}

TEST_F(CFPropertyLists, XmlRoundTripReadsBackIdentically) {
    CFHolder<CFMutableDictionaryRef> sample(makeSample());
    ASSERT_TRUE(CFPropertyListIsValid(sample, kCFPropertyListXMLFormat_v1_0));
    CFErrorRef error = nullptr;
    CFHolder<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, sample, kCFPropertyListXMLFormat_v1_0, 0, &error));
    ASSERT_NE(xml.ref, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(bytesOf(xml).find("<key>version</key>"), std::string::npos);

    // Zero is none of the CF format constants, so the check further down passes only if the parser
    // filled this in.
    CFPropertyListFormat format = 0;
    CFHolder<CFTypeRef> back(parse(bytesOf(xml), &error, kCFPropertyListImmutable, &format));
    ASSERT_NE(back.ref, nullptr);
    EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    // Equality has to go by numeric value: sample stores version as SInt32 and 0.5 as Float32,
    // whereas the parsed copy holds SInt64 and Float64.
    EXPECT_TRUE(CFEqual(back, sample));

    // Writing what was read gives the same text.
    CFHolder<CFDataRef> again(
        CFPropertyListCreateData(nullptr, back, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    // Comparing the raw bytes also demands that the writer put the dictionary keys in the same
    // order both times.
    EXPECT_EQ(bytesOf(again), bytesOf(xml));

    // Integers come back as SInt64 and reals as Float64, with their exact values.
    auto inner = static_cast<CFDictionaryRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(back.ref), CFSTR("inner")));
    // Values fetched with a Get function are borrowed from back, so they are not released here and
    // stay valid while back is held.
    auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(inner, CFSTR("list")));
    auto big = static_cast<CFNumberRef>(CFArrayGetValueAtIndex(list, 0));
    auto third = static_cast<CFNumberRef>(CFArrayGetValueAtIndex(list, 1));
    EXPECT_EQ(CFNumberGetType(big), kCFNumberSInt64Type);
    EXPECT_EQ(CFNumberGetType(third), kCFNumberFloat64Type);
    Float64 t = 0;
    ASSERT_TRUE(CFNumberGetValue(third, kCFNumberFloat64Type, &t));
    // The comparison is exact, so the XML text has to carry enough digits to rebuild the same
    // double.
    EXPECT_EQ(t, 1.0 / 3.0);
}

TEST_F(CFPropertyLists, BinaryRoundTripAndMutabilityOptions) {
    CFHolder<CFMutableDictionaryRef> sample(makeSample());
    CFHolder<CFDataRef> bin(
        CFPropertyListCreateData(nullptr, sample, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    ASSERT_NE(bin.ref, nullptr);
    EXPECT_EQ(bytesOf(bin).substr(0, 8), "bplist00");
    CFPropertyListFormat format = 0;
    CFHolder<CFTypeRef> back(
        parse(bytesOf(bin), nullptr, kCFPropertyListMutableContainers, &format));
    ASSERT_NE(back.ref, nullptr);
    EXPECT_EQ(format, kCFPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(CFEqual(back, sample));

    // Mutable containers accept changes; immutable ones refuse them.
    auto dict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(back.ref));
    CFDictionarySetValue(dict, CFSTR("added"), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("added")), kCFBooleanTrue);
    CFHolder<CFTypeRef> frozen(parse(bytesOf(bin)));
    // The cast changes just the static type. The object itself stays immutable, so the set below
    // has no effect and the lookup gives null.
    auto frozenDict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(frozen.ref));
    CFDictionarySetValue(frozenDict, CFSTR("added"), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(frozenDict, CFSTR("added")), nullptr);

    // The copy is taken while sample still has four entries. Once "inner" is removed sample has
    // three, and the copy must keep its four and so compare unequal.
    CFHolder<CFTypeRef> copy(
        CFPropertyListCreateDeepCopy(nullptr, sample, kCFPropertyListImmutable));
    EXPECT_TRUE(CFEqual(copy, sample));
    CFDictionaryRemoveValue(sample, CFSTR("inner"));
    EXPECT_FALSE(CFEqual(copy, sample)) << "a deep copy does not share containers";
}

TEST_F(CFPropertyLists, HandwrittenFileParsesAsExpected) {
    std::ifstream file(std::string(CF_TEST_DATA_DIR) + "/rack-state.plist", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream contents;
    contents << file.rdbuf();
    CFErrorRef error = nullptr;
    CFHolder<CFTypeRef> root(parse(contents.str(), &error));
    ASSERT_NE(root.ref, nullptr) << (error ? "error" : "");
    // A CFTypeRef is a plain pointer and static_cast checks nothing, so the type ID is tested
    // before the value is used as a dictionary.
    ASSERT_EQ(CFGetTypeID(root), CFDictionaryGetTypeID());
    auto dict = static_cast<CFDictionaryRef>(root.ref);
    EXPECT_EQ(CFDictionaryGetCount(dict), 4);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("name")))),
              "Drum Bus & Glue");
    auto empty = CFDictionaryGetValue(dict, CFSTR("empty"));
    ASSERT_EQ(CFGetTypeID(empty), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(empty)), 0);

    auto slots = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("rackSlots")));
    ASSERT_EQ(CFGetTypeID(slots), CFArrayGetTypeID());
    ASSERT_EQ(CFArrayGetCount(slots), 2);
    auto first = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(slots, 0));
    auto second = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(slots, 1));
    EXPECT_EQ(CFDictionaryGetValue(first, CFSTR("enabled")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(second, CFSTR("enabled")), kCFBooleanFalse);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(second, CFSTR("label")))),
              "Tape \xE2\x80\x94 Studio");

    SInt32 subtype = 0;
    auto subtypeNumber = static_cast<CFNumberRef>(CFDictionaryGetValue(first, CFSTR("subtype")));
    EXPECT_EQ(CFNumberGetType(subtypeNumber), kCFNumberSInt64Type);
    EXPECT_TRUE(CFNumberGetValue(subtypeNumber, kCFNumberSInt32Type, &subtype));
    // Four characters packed with the first in the highest byte: 0x54, 0x68, 0x72 and 0x61 give
    // 0x54687261. The first is below 0x80, so the SInt32 stays positive.
    EXPECT_EQ(subtype, ('T' << 24) | ('h' << 16) | ('r' << 8) | 'a');

    auto state = static_cast<CFDictionaryRef>(CFDictionaryGetValue(first, CFSTR("state")));
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, CFSTR("data")));
    ASSERT_EQ(CFGetTypeID(data), CFDataGetTypeID());
    // The length is given because the text has zero bytes: 4 letters, 4 zeros and 4 more bytes
    // make 12, while a plain C string would stop after the letters.
    const std::string expectedBlob("ORVp\0\0\0\0\x3F\x80\0\0", 12);
    EXPECT_EQ(bytesOf(data), expectedBlob);

    auto gains = static_cast<CFArrayRef>(CFDictionaryGetValue(state, CFSTR("gains")));
    ASSERT_EQ(CFArrayGetCount(gains), 3);
    const double expected[] = {-6.5, 0.25, -3};
    for (CFIndex i = 0; i < 3; ++i) {
        double v = 0;
        EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(gains, i)),
                                     kCFNumberFloat64Type, &v));
        EXPECT_EQ(v, expected[i]);
    }
    EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(gains, 0))));
    // The third gain converts to a double above, yet it is stored as an integer: the parser keeps
    // integers and reals apart.
    EXPECT_FALSE(CFNumberIsFloatType(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(gains, 2))));
}

// ---------------------------------------------------------------------------------------------
// Hostile input

std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>\n";
}

// Depth 2 gives two opening array tags followed by two closing ones. At 15 characters per level,
// 100000 levels make 1.5 million characters, which could exhaust the stack of a parser that
// recurses without a limit.
std::string nestedArrays(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<array>";
    for (int i = 0; i < depth; ++i)
        s += "</array>";
    return xmlDocument(s);
}

// A binary property list from raw objects: one-byte offsets and references.
std::string binaryPlist(const std::vector<std::string>& objects, uint8_t top = 0,
                        int extraObjects = 0) {
    // Lays out the header, the objects, one offset byte per object and a 32-byte trailer. A single
    // one-byte object sits at offset 8, the table follows at 9, and the whole is 8 + 1 + 1 + 32 =
    // 42 bytes.
    std::string out = "bplist00";
    std::vector<uint8_t> offsets;
    for (const std::string& o : objects) {
        // An offset is a single byte, so the header and objects together must stay under 256
        // bytes. sharedObjectBomb(40) fits: its last object begins at 8 + 40 * 3 = 128 and the
        // table at 130.
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out += o;
    }
    const size_t table = out.size();
    for (uint8_t off : offsets)
        out += static_cast<char>(off);
    std::string trailer(32, '\0');
    // Bytes 6 and 7 give the width of an offset and of a reference. The object count, top object
    // and table position are eight-byte big-endian fields ending at bytes 15, 23 and 31; values
    // below 256 need just that last byte.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size() + static_cast<size_t>(extraObjects));
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

// Object i is an array holding object i+1 twice: 2^count values once expanded.
std::string sharedObjectBomb(int count) {
    // With a count of 3, objects 0 to 2 are arrays and object 3 is the integer 1, so the list
    // expands to 2^3 = 8 integers. With 40 the input is just 203 bytes long but stands for 2^40
    // integers.
    std::vector<std::string> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back(std::string("\xA2") + static_cast<char>(i + 1) +
                          static_cast<char>(i + 1));
    objects.push_back("\x10\x01");
    return binaryPlist(objects);
}

TEST_F(CFPropertyLists, BadInputGivesNullAndAnError) {
    const std::string good = xmlDocument("<dict><key>a</key><integer>1</integer></dict>");
    // Some cases hinge on exact bytes. The NUL text is 8 + 3 + 9 = 20 bytes, counted so that the
    // literal does not end at the NUL. The cycle is an array whose one element is object 0, the
    // array itself. The truncated binary keeps 30 of 55 bytes, which leaves 7 bytes of the
    // trailer.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"plain text", "this is not a property list"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"unclosed container", xmlDocument("<array><string>x</string>")},
        {"mismatched tags", xmlDocument("<array></dict>")},
        {"two keys in a row", xmlDocument("<dict><key>a</key><key>b</key><true/></dict>")},
        {"non-UTF-8 string", xmlDocument("<string>caf\xE9</string>")},
        {"non-UTF-8 key", xmlDocument("<dict><key>\xFF</key><true/></dict>")},
        {"NUL byte in the text", xmlDocument(std::string("<string>a\0b</string>", 20))},
        {"integer beyond 64 bits", xmlDocument("<integer>99999999999999999999</integer>")},
        {"date is unsupported", xmlDocument("<date>2024-01-01T00:00:00Z</date>")},
        {"deeply nested", nestedArrays(100000)},
        {"one level too deep", nestedArrays(kCFStandInPropertyListMaxDepth + 1)},
        {"deep inside a comment decoy",
         xmlDocument("<!-- </array></array></array> -->" + nestedArrays(2000))},
        {"huge", std::string((size_t{16} << 20) + 1, ' ')},
        {"binary header only", "bplist00"},
        {"binary truncated", sharedObjectBomb(3).substr(0, 30)},
        {"binary cycle", binaryPlist({std::string("\xA1\x00", 2)})},
        {"binary reference out of range", binaryPlist({"\xA1\x05"})},
        {"binary top object out of range", binaryPlist({"\x09"}, 3)},
        {"binary huge count", binaryPlist({"\xAF\x13\x00\x00\x01\x00\x00\x00\x00\x00"})},
        {"binary shared-object bomb", sharedObjectBomb(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFErrorRef error = nullptr;
        CFTypeRef result = parse(c.bytes, &error);
        EXPECT_EQ(result, nullptr);
        // Frees a result that should not exist, so that a wrongly accepted input is not reported
        // as a leak as well.
        if (result) CFRelease(result);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainCocoa));
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListReadCorruptError);
        CFHolder<CFStringRef> desc(CFErrorCopyDescription(error));
        EXPECT_GT(CFStringGetLength(desc), 0);
        // The error was created for the caller; without this release the fixture would count it as
        // leaked.
        CFRelease(error);
    }
    // Without an error out-parameter, failure is still just NULL.
    EXPECT_EQ(parse("garbage"), nullptr);
}

// The depth limit is inclusive: this depth parses, while the test above has one level more
// refused.
TEST_F(CFPropertyLists, NestingAtTheLimitAndSharedObjectsAreAccepted) {
    CFHolder<CFTypeRef> deep(parse(nestedArrays(kCFStandInPropertyListMaxDepth)));
    EXPECT_NE(deep.ref, nullptr);
    // Same shape as the rejected input with 40 levels, but this one expands to just 2^4 = 16
    // integers. Sharing objects is therefore no ground for refusal by itself.
    CFHolder<CFTypeRef> shared(parse(sharedObjectBomb(4)));
    ASSERT_NE(shared.ref, nullptr);
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(shared.ref)), 2);
}

TEST_F(CFPropertyLists, WritingRejectsWhatIsNotAPropertyList) {
    const SInt32 one = 1;
    CFHolder<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
    CFHolder<CFMutableDictionaryRef> numberKey(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // The type callbacks accept a CF object of another type as a key, so it is up to the writer to
    // notice that property list keys must be strings.
    CFDictionarySetValue(numberKey, number, CFSTR("x"));
    CFHolder<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), 0, true));
    CFHolder<CFMutableArrayRef> urlInside(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(urlInside, url);
    // An array that contains itself must not send the writer into endless recursion.
    CFMutableArrayRef loop = CFArrayCreateMutable(nullptr, 0, nullptr);
    // With null callbacks the array does not retain itself. With the type callbacks this line
    // would make a reference cycle, and one release at the end would not free the array while it
    // still held itself.
    CFArrayAppendValue(loop, loop);
    // Built from a byte count, as a C string would end at the NUL. XML 1.0 has no way to write
    // that character, not even as a reference.
    CFHolder<CFStringRef> withNul(CFStringCreateWithBytes(
        nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3, kCFStringEncodingUTF8, false));

    const struct {
        const char* name;
        CFTypeRef value;
        CFPropertyListFormat format;
    } cases[] = {
        {"number as dictionary key", numberKey.ref, kCFPropertyListXMLFormat_v1_0},
        {"URL value", urlInside.ref, kCFPropertyListXMLFormat_v1_0},
        {"self-containing array", loop, kCFPropertyListBinaryFormat_v1_0},
        {"string with NUL", withNul.ref, kCFPropertyListXMLFormat_v1_0},
        {"OpenStep output", CFSTR("x"), kCFPropertyListOpenStepFormat},
        {"NULL", nullptr, kCFPropertyListXMLFormat_v1_0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFErrorRef error = nullptr;
        CFDataRef data = CFPropertyListCreateData(nullptr, c.value, c.format, 0, &error);
        EXPECT_EQ(data, nullptr);
        if (data) CFRelease(data);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteStreamError);
        CFRelease(error);
    }
    EXPECT_FALSE(CFPropertyListIsValid(loop, kCFPropertyListXMLFormat_v1_0));
    CFArrayRemoveAllValues(loop);
    CFRelease(loop);
}

} // namespace
