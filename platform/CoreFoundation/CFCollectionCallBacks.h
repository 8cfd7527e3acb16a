// Value callbacks shared by arrays and dictionaries.
#pragma once

#include "CoreFoundation/CFInternal.h"

namespace cfimpl {

// Retain, release, equality and hashing of one slot kind (values or keys); NULL callbacks
// mean "not retained, compared and hashed by pointer".
struct SlotCallBacks {
    CFDictionaryRetainCallBack retain = nullptr;
    CFDictionaryReleaseCallBack release = nullptr;
    CFDictionaryCopyDescriptionCallBack copyDescription = nullptr;
    CFDictionaryEqualCallBack equal = nullptr;
    CFDictionaryHashCallBack hash = nullptr;

    const void* doRetain(const void* v) const { return retain ? retain(nullptr, v) : v; }
    void doRelease(const void* v) const {
        if (release) release(nullptr, v);
    }
    bool doEqual(const void* a, const void* b) const {
        return a == b || (equal != nullptr && equal(a, b));
    }
    CFHashCode doHash(const void* v) const {
        return hash ? hash(v) : reinterpret_cast<CFHashCode>(v);
    }
    std::string doDescribe(const void* v, int indent) const;
};

const void* typeRetainCallBack(CFAllocatorRef, const void* value);
void typeReleaseCallBack(CFAllocatorRef, const void* value);

// Indentation for the descriptions of nested collections.
inline std::string indentText(int level) {
    return std::string(static_cast<size_t>(level) * 4, ' ');
}

} // namespace cfimpl
