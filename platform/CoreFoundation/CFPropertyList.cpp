// Property lists: validation, deep copies, and XML / binary serialisation through libplist.
#include "CoreFoundation/CFInternal.h"
#include "CoreFoundation/CFPropertyListGuard.h"

#include <plist/plist.h>

#include <cstring>
#include <memory>

using namespace cfimpl;

namespace {

// Largest serialised property list accepted for reading.
constexpr size_t kMaxInputBytes = size_t{16} << 20;
// Largest number of values a binary property list may expand to (shared objects counted
// once per use).
constexpr uint64_t kMaxBinaryNodes = uint64_t{1} << 20;
// One limit serves the checks before parsing, isValid and fromPlist, which bounds the recursion in
// both directions and keeps what can be written in step with what can be read.
constexpr int kMaxDepth = kCFStandInPropertyListMaxDepth;

// Freeing a node also frees its children, so holding the root is enough to release a whole tree.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Strings and keys reach libplist as C strings, where an embedded NUL would silently cut off the
// rest of the text. toPlist refuses them instead.
bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// Depth counts containers: a container at depth maxDepth may hold only leaves.
bool isValid(CFTypeRef cf, CFPropertyListFormat format, int depth) {
    const CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID() || type == CFDataGetTypeID()) return true;
    // The OpenStep format has no notation for numbers or booleans, so the same tree can be valid
    // for XML and invalid for OpenStep.
    if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID())
        return format != kCFPropertyListOpenStepFormat;
    // The root is at depth 0, so with a limit of 3 containers may sit at depths 0, 1 and 2, and
    // one at depth 3 fails. Leaves returned earlier and are not limited. A mutable container that
    // holds itself also ends here instead of recursing forever.
    if (depth >= kMaxDepth) return false;
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(cf);
        for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i)
            if (!isValid(CFArrayGetValueAtIndex(array, i), format, depth + 1)) return false;
        return true;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(cf);
        const CFIndex n = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            // toPlist and deepCopy cast keys to strings without looking at their type, so they
            // depend on this test.
            if (CFGetTypeID(keys[static_cast<size_t>(i)]) != CFStringGetTypeID()) return false;
            if (!isValid(values[static_cast<size_t>(i)], format, depth + 1)) return false;
        }
        return true;
    }
    return false;
}

// CF to libplist; NULL with a reason when a value cannot be written.
plist_t toPlist(CFTypeRef cf, std::string& why) {
    // Expects a tree that isValid has accepted: there is no depth limit here and keys are taken to
    // be strings. The caller owns the returned node until it is attached to a parent.
    const CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID()) {
        const std::string& text = stringText(static_cast<CFStringRef>(cf));
        if (hasNul(text)) {
            why = "a string contains a NUL character";
            return nullptr;
        }
        return plist_new_string(text.c_str());
    }
    if (type == CFNumberGetTypeID()) {
        auto number = static_cast<CFNumberRef>(cf);
        if (CFNumberIsFloatType(number)) {
            double d = 0;
            // The result needs no check, as both float kinds convert to a double exactly.
            CFNumberGetValue(number, kCFNumberFloat64Type, &d);
            return plist_new_real(d);
        }
        int64_t i = 0;
        // Integer kinds are stored as int64, so this read cannot lose anything either.
        CFNumberGetValue(number, kCFNumberSInt64Type, &i);
        return plist_new_uint(static_cast<uint64_t>(i));
    }
    if (type == CFBooleanGetTypeID())
        return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(cf)));
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(cf);
        return plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                              static_cast<uint64_t>(CFDataGetLength(data)));
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(cf);
        PlistPtr node(plist_new_array());
        for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
            plist_t item = toPlist(CFArrayGetValueAtIndex(array, i), why);
            // Returning early lets PlistPtr free the partly built array together with the items
            // already appended, while why keeps the reason set deeper down.
            if (item == nullptr) return nullptr;
            // The array takes ownership of the item, so it must not be freed separately;
            // plist_dict_set_item below does the same.
            plist_array_append_item(node.get(), item);
        }
        return node.release();
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(cf);
        const auto n = static_cast<size_t>(CFDictionaryGetCount(dict));
        std::vector<const void*> keys(n), values(n);
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        PlistPtr node(plist_new_dict());
        for (size_t i = 0; i < n; ++i) {
            const std::string& key = stringText(static_cast<CFStringRef>(keys[i]));
            if (hasNul(key)) {
                why = "a dictionary key contains a NUL character";
                return nullptr;
            }
            plist_t item = toPlist(values[i], why);
            if (item == nullptr) return nullptr;
            plist_dict_set_item(node.get(), key.c_str(), item);
        }
        return node.release();
    }
    why = "a value is not a property-list type";
    return nullptr;
}

// libplist to CF; NULL with a reason for values this platform's property lists cannot hold.
CFTypeRef fromPlist(plist_t node, CFOptionFlags options, int depth, std::string& why) {
    // Any option other than immutable gives mutable containers, but only the containers-and-leaves
    // option makes strings and data mutable as well. Numbers and booleans have no mutable form.
    const bool mutableContainers = options != kCFPropertyListImmutable;
    const bool mutableLeaves = options == kCFPropertyListMutableContainersAndLeaves;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* raw = plist_get_string_ptr(node, &length);
        // The explicit length keeps bytes after an embedded NUL, which building from the pointer
        // alone would lose.
        const std::string text =
            raw ? std::string(raw, static_cast<size_t>(length)) : std::string();
        if (raw == nullptr || !isValidUtf8(text)) {
            why = "a string is not valid UTF-8";
            return nullptr;
        }
        return mutableLeaves ? static_cast<CFTypeRef>(makeMutableString(text)) : makeString(text);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        const auto i = static_cast<int64_t>(u);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        // No retain is needed although the caller will release the result, because the boolean
        // constants are immortal.
        return b ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* p = reinterpret_cast<const UInt8*>(bytes);
        const auto n = static_cast<CFIndex>(length);
        if (mutableLeaves) {
            // A capacity of 0 means no size limit, not an empty buffer.
            CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
            CFDataAppendBytes(data, p, n);
            return data;
        }
        return CFDataCreate(nullptr, p, n);
    }
    case PLIST_ARRAY: {
        // Leaving the switch by break leads to the nesting message at the end of the function. The
        // other cases return from inside the switch, so only the two depth tests get there.
        if (depth >= kMaxDepth) break;
        Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        auto target = static_cast<CFMutableArrayRef>(const_cast<void*>(array.get()));
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
            // The array retains what is appended, and Owned then drops the reference fromPlist
            // returned, leaving the array as sole owner. When a later item fails, Owned releases
            // the array and everything in it.
            Owned item(fromPlist(plist_array_get_item(node, i), options, depth + 1, why));
            if (!item) return nullptr;
            CFArrayAppendValue(target, item.get());
        }
        if (mutableContainers) return array.release();
        // The array had to be mutable while it was filled. The caller gets an immutable copy and
        // Owned releases the working one.
        return CFArrayCreateCopy(nullptr, target);
    }
    case PLIST_DICT: {
        if (depth >= kMaxDepth) break;
        Owned dict(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
        auto target = static_cast<CFMutableDictionaryRef>(const_cast<void*>(dict.get()));
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The iterator is a plain heap block that the caller has to free, and so is each key
        // below. Tying them to unique_ptr covers the early returns inside the loop.
        std::unique_ptr<void, decltype(&std::free)> iter(it, &std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
            // A null value marks the end of the dictionary. It has to be tested before the key,
            // which is null at that point too and would otherwise be reported as invalid UTF-8.
            if (value == nullptr) break;
            if (rawKey == nullptr || !isValidUtf8(rawKey)) {
                why = "a dictionary key is not valid UTF-8";
                return nullptr;
            }
            Owned keyString(makeString(rawKey));
            Owned item(fromPlist(value, options, depth + 1, why));
            if (!item) return nullptr;
            // Setting replaces, so if a key came up twice the later value would win.
            CFDictionarySetValue(target, keyString.get(), item.get());
        }
        if (mutableContainers) return dict.release();
        return CFDictionaryCreateCopy(nullptr, target);
    }
    case PLIST_DATE:
        why = "dates are not supported";
        return nullptr;
    default:
        why = "the property list holds a value of an unknown type";
        return nullptr;
    }
    // Reached only when a container was found at the depth limit.
    why = "containers nest deeper than " + std::to_string(kMaxDepth) + " levels";
    return nullptr;
}

// Copies containers recursively and, like toPlist, relies on isValid having bounded the depth and
// checked the keys. The options are read as in fromPlist, and the caller owns the result.
CFTypeRef deepCopy(CFTypeRef cf, CFOptionFlags options) {
    const bool mutableContainers = options != kCFPropertyListImmutable;
    const bool mutableLeaves = options == kCFPropertyListMutableContainersAndLeaves;
    const CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID()) {
        auto str = static_cast<CFStringRef>(cf);
        return mutableLeaves ? static_cast<CFTypeRef>(CFStringCreateMutableCopy(nullptr, 0, str))
                             : CFStringCreateCopy(nullptr, str);
    }
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(cf);
        return mutableLeaves ? static_cast<CFTypeRef>(CFDataCreateMutableCopy(nullptr, 0, data))
                             : CFDataCreateCopy(nullptr, data);
    }
    // Numbers and booleans cannot change after creation, so sharing them is as good as a copy.
    if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID()) return CFRetain(cf);
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(cf);
        Owned copy(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        auto target = static_cast<CFMutableArrayRef>(const_cast<void*>(copy.get()));
        for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i) {
            Owned item(deepCopy(CFArrayGetValueAtIndex(array, i), options));
            if (!item) return nullptr;
            CFArrayAppendValue(target, item.get());
        }
        return mutableContainers ? copy.release() : CFArrayCreateCopy(nullptr, target);
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(cf);
        const auto n = static_cast<size_t>(CFDictionaryGetCount(dict));
        std::vector<const void*> keys(n), values(n);
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        Owned copy(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
        auto target = static_cast<CFMutableDictionaryRef>(const_cast<void*>(copy.get()));
        for (size_t i = 0; i < n; ++i) {
            // Keys are copied as immutable strings even when mutable leaves are asked for, because
            // changing a key inside a dictionary would leave it filed under its old hash.
            Owned key(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(keys[i])));
            Owned item(deepCopy(values[i], options));
            if (!item) return nullptr;
            CFDictionarySetValue(target, key.get(), item.get());
        }
        return mutableContainers ? copy.release() : CFDictionaryCreateCopy(nullptr, target);
    }
    // Not reached for trees that passed isValid, which accepts just the types handled above.
    return nullptr;
}

} // namespace

Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0 &&
        format != kCFPropertyListOpenStepFormat)
        return false;
    // Checks types, keys and nesting only. A string with an embedded NUL passes here, yet
    // CFPropertyListCreateData still refuses to write it.
    return plist != nullptr && isValid(plist, format, 0);
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
    // OpenStep is accepted by CFPropertyListIsValid but not here, as there is no writer for it.
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) {
        setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
                 "Property lists can be written only as XML or binary.");
        return nullptr;
    }
    // This has to come before toPlist, which recurses without a depth limit of its own and trusts
    // the key types.
    if (propertyList == nullptr || !isValid(propertyList, format, 0)) {
        setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
                 "The value is not a valid property list (unsupported type, non-string "
                 "dictionary key, or nested too deeply).");
        return nullptr;
    }
    std::string why;
    // After the check above, toPlist can still refuse an embedded NUL in a string or key, and its
    // reason goes into the message.
    PlistPtr root(toPlist(propertyList, why));
    if (!root) {
        setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
                 "The property list cannot be written: " + why + ".");
        return nullptr;
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml(root.get(), &out, &length);
    else
        plist_to_bin(root.get(), &out, &length);
    if (out == nullptr) {
        setError(error, kCFErrorDomainCocoa, kCFPropertyListWriteStreamError,
                 "The property list could not be serialised.");
        return nullptr;
    }
    // CFDataCreate makes its own copy of the bytes, so the buffer from libplist can be freed right
    // after. Ownership of the data passes to the caller.
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out), length);
    std::free(out);
    return data;
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat* format,
                                               CFErrorRef* error) {
    // Every failure in this function goes through here, so they share one error code and differ
    // only in the message.
    const auto corrupt = [&](const std::string& message) -> CFPropertyListRef {
        setError(error, kCFErrorDomainCocoa, kCFPropertyListReadCorruptError, message);
        return nullptr;
    };
    if (data == nullptr || CFDataGetLength(data) == 0) return corrupt("The data is empty.");
    const UInt8* bytes = CFDataGetBytePtr(data);
    const auto length = static_cast<size_t>(CFDataGetLength(data));
    // Testing the size before any parsing bounds the work done on the input. It also keeps the
    // casts to uint32_t below lossless, since 16 << 20 is 16777216, far under 2^32.
    if (length > kMaxInputBytes)
        return corrupt("The property list is too large (" + std::to_string(length) + " bytes).");

    std::string why;
    plist_t parsed = nullptr;
    // The length test keeps memcmp within the data. Anything without this exact 8-byte header,
    // including a shorter input, is treated as XML.
    const bool binary = length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
    if (binary) {
        // The guard runs before libplist sees the bytes. It takes the node limit as well as the
        // depth, because binary objects can be referenced repeatedly and a small file can expand
        // into a very large tree.
        if (!checkBinaryPlist(bytes, length, kMaxDepth, kMaxBinaryNodes, why))
            return corrupt("The binary property list is damaged: " + why + ".");
        plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                       &parsed);
    } else {
        if (!checkXmlPlist(bytes, length, kMaxDepth, why))
            return corrupt("The property list is damaged: " + why + ".");
        plist_from_xml(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                       &parsed);
    }
    // Takes ownership at once, so the parsed tree is freed on every return below. The parser's
    // return code is not used; a root that is still null is what signals failure.
    PlistPtr root(parsed);
    if (!root) return corrupt("The data is not a well-formed property list.");

    CFTypeRef result = fromPlist(root.get(), options, 0, why);
    if (result == nullptr) return corrupt("The property list cannot be read: " + why + ".");
    // The format is reported only on success, so on failure the caller's variable keeps its
    // previous value.
    if (format) *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return result;
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
    // The XML rules are used because they admit numbers and booleans, which the OpenStep rules
    // would reject. There is no error parameter, so null is the only sign of failure.
    if (propertyList == nullptr || !isValid(propertyList, kCFPropertyListXMLFormat_v1_0, 0))
        return nullptr;
    return deepCopy(propertyList, mutabilityOption);
}
