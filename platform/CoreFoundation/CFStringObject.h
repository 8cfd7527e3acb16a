// The string object, shared by the string sources.
#pragma once

#include "CoreFoundation/CFInternal.h"

// Keeps a string's UTF-8 bytes together with a mutability flag fixed at construction; equality and
// hashing both work on those bytes, so equal strings hash alike whether mutable or not.
struct CFOpaqueString : cfimpl::Object {
    CFOpaqueString(std::string utf8, bool mutableText)
        : Object(cfimpl::kStringType), text(std::move(utf8)), isMutable(mutableText) {}
    CFOpaqueString(std::string utf8, ImmortalTag tag)
        : Object(cfimpl::kStringType, tag), text(std::move(utf8)), isMutable(false) {}

    bool equals(const Object& other) const override {
        // The cast is unchecked, so other must already be known to be a string.
        return text == static_cast<const CFOpaqueString&>(other).text;
    }
    CFHashCode hash() const override { return cfimpl::hashBytes(text.data(), text.size()); }
    std::string describe(int) const override { return text; }

    std::string text; // always valid UTF-8
    const bool isMutable;
};
