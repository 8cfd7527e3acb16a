// Private object model shared by the Core Foundation sources.
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace cfimpl {

enum TypeId : CFTypeID {
    kStringType = 1,
    kNumberType,
    kBooleanType,
    kDataType,
    kArrayType,
    kDictionaryType,
    kURLType,
    kErrorType,
};

// Reference count of objects that are never freed.
constexpr CFIndex kImmortal = static_cast<CFIndex>(1) << 60;

// Common header of every object. Subclasses compare and hash only against objects of
// their own type id.
struct Object {
    explicit Object(CFTypeID type);
    // An immortal object: retain and release do nothing and it is not counted as live.
    struct ImmortalTag {};
    constexpr Object(CFTypeID type, ImmortalTag) : typeID(type), refCount(kImmortal) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual bool equals(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
    // Text for CFCopyDescription; `indent` is the nesting level inside collections.
    virtual std::string describe(int indent) const = 0;

    bool isImmortal() const { return refCount.load(std::memory_order_relaxed) >= kImmortal; }

    const CFTypeID typeID;
    std::atomic<CFIndex> refCount;
};

inline const Object* asObject(CFTypeRef cf) {
    return static_cast<const Object*>(cf);
}
inline bool isType(CFTypeRef cf, CFTypeID type) {
    return cf != nullptr && asObject(cf)->typeID == type;
}

std::string describe(CFTypeRef cf, int indent);
CFHashCode hashBytes(const void* bytes, size_t length);

// UTF-8 helpers.
bool isValidUtf8(std::string_view text);
// Number of UTF-16 units needed for valid UTF-8 text.
CFIndex utf16Length(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(const UniChar* chars, size_t count);

// New strings from text that is already valid UTF-8.
CFStringRef makeString(std::string utf8);
CFMutableStringRef makeMutableString(std::string utf8);
// The UTF-8 text of a string object (empty for NULL).
const std::string& stringText(CFStringRef str);

// Owning reference that releases on destruction.
class Owned {
public:
    Owned() = default;
    explicit Owned(CFTypeRef cf) : cf_(cf) {}
    ~Owned() {
        if (cf_) CFRelease(cf_);
    }
    Owned(Owned&& other) noexcept : cf_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            if (cf_) CFRelease(cf_);
            cf_ = other.release();
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    CFTypeRef get() const { return cf_; }
    CFTypeRef release() {
        CFTypeRef cf = cf_;
        cf_ = nullptr;
        return cf;
    }
    explicit operator bool() const { return cf_ != nullptr; }

private:
    CFTypeRef cf_ = nullptr;
};

// False, with a diagnostic on stderr, when `function` was asked to change an immutable object.
bool checkMutable(bool isMutable, const char* function);

// Errors handed to callers through a CFErrorRef* out-parameter (ignored when it is NULL).
void setError(CFErrorRef* error, CFErrorDomain domain, CFIndex code, const std::string& message);

} // namespace cfimpl
