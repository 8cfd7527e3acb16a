// CFError: a domain, a code and a user-info dictionary.
#include "CoreFoundation/CFInternal.h"

using namespace cfimpl;

const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorDescriptionKey = CFSTR("NSDescription");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");

// The constructor copies the domain but takes over the caller's reference to the dictionary
// without retaining it, and the destructor releases both. Neither may be null, so CFErrorCreate
// turns away a null domain and substitutes an empty dictionary for absent user info.
struct CFOpaqueError : Object {
    CFOpaqueError(CFErrorDomain d, CFIndex c, CFDictionaryRef info)
        : Object(kErrorType), domain(CFStringCreateCopy(nullptr, d)), code(c), userInfo(info) {}
    ~CFOpaqueError() override {
        CFRelease(domain);
        CFRelease(userInfo);
    }

    bool equals(const Object& other) const override {
        const auto& o = static_cast<const CFOpaqueError&>(other);
        return code == o.code && CFEqual(domain, o.domain) && CFEqual(userInfo, o.userInfo);
    }
    // Leaves userInfo out, so errors that differ only there share a hash. Equal errors still hash
    // alike, because equals also demands the same domain and code.
    CFHashCode hash() const override { return CFHash(domain) ^ static_cast<CFHashCode>(code); }
    std::string describe(int) const override {
        Owned text(CFErrorCopyDescription(const_cast<CFOpaqueError*>(this)));
        return "Error Domain=" + stringText(domain) + " Code=" + std::to_string(code) + " \"" +
               stringText(static_cast<CFStringRef>(text.get())) + "\"";
    }

    CFStringRef domain;
    const CFIndex code;
    CFDictionaryRef userInfo;
};

namespace cfimpl {

// The caller owns the error stored here and must release it. Whatever *error held before is
// overwritten without a release.
void setError(CFErrorRef* error, CFErrorDomain domain, CFIndex code, const std::string& message) {
    if (error == nullptr) return;
    Owned text(makeString(message));
    const void* keys[] = {kCFErrorDescriptionKey};
    const void* values[] = {text.get()};
    Owned info(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks));
    *error = CFErrorCreate(nullptr, domain, code, static_cast<CFDictionaryRef>(info.get()));
}

} // namespace cfimpl

CFTypeID CFErrorGetTypeID(void) {
    return kErrorType;
}

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code,
                         CFDictionaryRef userInfo) {
    if (domain == nullptr) return nullptr;
    // Copying keeps the error unchanged if the caller later mutates its own dictionary. The new
    // reference passes straight to the constructor, so it is not released here.
    CFDictionaryRef info =
        userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
                 : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
    return new CFOpaqueError(domain, code, info);
}

CFErrorDomain CFErrorGetDomain(CFErrorRef err) {
    // Borrowed: the string is only sure to live as long as the error does, unlike the retained
    // result of CFErrorCopyUserInfo.
    return err ? err->domain : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    return err ? err->code : 0;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err) {
    return err ? static_cast<CFDictionaryRef>(CFRetain(err->userInfo)) : nullptr;
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    if (err == nullptr) return nullptr;
    // The order matters: localized text wins over the plain description, which is the one key
    // setError fills in.
    for (CFStringRef key : {kCFErrorLocalizedDescriptionKey, kCFErrorDescriptionKey}) {
        CFTypeRef text = CFDictionaryGetValue(err->userInfo, key);
        if (CFGetTypeID(text) == CFStringGetTypeID())
            return static_cast<CFStringRef>(CFRetain(text));
    }
    // Domain NSPOSIXErrorDomain with code 2 ends in "(NSPOSIXErrorDomain error 2.)". Like the
    // retained text above, this new string is the caller's to release.
    return makeString("The operation could not be completed. (" + stringText(err->domain) +
                      " error " + std::to_string(err->code) + ".)");
}
