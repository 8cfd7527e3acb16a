// CFArray: ordered values with retain/release/equality callbacks.
#include "CoreFoundation/CFCollectionCallBacks.h"

#include <algorithm>
#include <cstdio>

using namespace cfimpl;

namespace cfimpl {

// Stores untyped pointers in order and lets the callbacks given at creation decide how each one is
// retained, released, compared and described. A value is retained on its way in and released once
// when it leaves or the array dies, so each slot stands for one reference. Fixed and mutable
// arrays are the same class, told apart by a flag that the changing functions test before they
// touch the storage. Removal takes a value out of the storage before releasing it, because a
// release can run other code. The generic retain and release callbacks also serve the
// dictionaries.
const void* typeRetainCallBack(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void typeReleaseCallBack(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

std::string SlotCallBacks::doDescribe(const void* v, int indent) const {
    // These callbacks mean the value is a CF object, so it is described directly with the current
    // indentation. Going through CFCopyDescription would start again at level 0 and flatten nested
    // collections.
    if (retain == typeRetainCallBack || copyDescription == CFCopyDescription)
        return describe(v, indent);
    if (copyDescription) {
        Owned text(copyDescription(v));
        return stringText(static_cast<CFStringRef>(text.get()));
    }
    // Without a description callback the value may be anything, so only its address is printed. A
    // 64-bit address such as 0x plus 16 digits and the terminator needs 19 bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", v);
    return buf;
}

} // namespace cfimpl

// For values that are CF objects. Null is also accepted, since CFRetain and CFRelease pass over
// it.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, typeRetainCallBack, typeReleaseCallBack,
                                                CFCopyDescription, CFEqual};

struct CFOpaqueArray : Object {
    CFOpaqueArray(const CFArrayCallBacks* cb, bool mutableValues)
        : Object(kArrayType), isMutable(mutableValues) {
        if (cb != nullptr) {
            // The whole structure is kept so that copies can be created with the same callbacks;
            // the slot holds the form the array works with. With null callbacks both stay empty
            // and values are plain, unretained pointers.
            callBacks = *cb;
            slot.retain = cb->retain;
            slot.release = cb->release;
            slot.copyDescription = cb->copyDescription;
            slot.equal = cb->equal;
        }
    }
    ~CFOpaqueArray() override {
        for (const void* v : values)
            slot.doRelease(v);
    }

    // The cast relies on CFEqual having compared the type IDs first. Elements are compared
    // pairwise in order, through this array's callback and not the other's.
    bool equals(const Object& other) const override {
        const auto& o = static_cast<const CFOpaqueArray&>(other);
        if (values.size() != o.values.size()) return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!slot.doEqual(values[i], o.values[i])) return false;
        return true;
    }
    // Equal arrays have equal counts, so this agrees with equals. Contents are ignored: any two
    // arrays of 3 values share the hash 3.
    CFHashCode hash() const override { return values.size(); }
    std::string describe(int indent) const override {
        std::string out = "(\n";
        for (size_t i = 0; i < values.size(); ++i) {
            out += indentText(indent + 1) + slot.doDescribe(values[i], indent + 1);
            // The comma goes between values only; the last one gets just the line break.
            out += i + 1 < values.size() ? ",\n" : "\n";
        }
        return out + indentText(indent) + ")";
    }

    bool validIndex(CFIndex idx) const {
        return idx >= 0 && idx < static_cast<CFIndex>(values.size());
    }
    // An empty range at the very end is valid: with 3 values, {3, 0} passes, while {2, 2} fails
    // because 4 > 3.
    bool validRange(CFRange r) const {
        return r.location >= 0 && r.length >= 0 &&
               r.location + r.length <= static_cast<CFIndex>(values.size());
    }

    CFArrayCallBacks callBacks{};
    SlotCallBacks slot;
    std::vector<const void*> values;
    const bool isMutable;
};

namespace {

// A null values pointer is fine when count is 0, as the loop then never reads it. The result
// carries one reference, which belongs to the caller.
CFOpaqueArray* makeArray(const CFArrayCallBacks* cb, bool isMutable, const void* const* values,
                         size_t count) {
    auto* array = new CFOpaqueArray(cb, isMutable);
    array->values.reserve(count);
    for (size_t i = 0; i < count; ++i)
        array->values.push_back(array->slot.doRetain(values[i]));
    return array;
}

} // namespace

CFTypeID CFArrayGetTypeID(void) {
    return kArrayType;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (values == nullptr && numValues > 0)) return nullptr;
    return makeArray(callBacks, false, values, static_cast<size_t>(numValues));
}

// Builds a new array even if the source is immutable. The copy is shallow: the values are passed
// to the retain callback again, not duplicated.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    if (theArray == nullptr) return nullptr;
    return makeArray(&theArray->callBacks, false, theArray->values.data(), theArray->values.size());
}

// The capacity argument is ignored; the storage grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
    return makeArray(callBacks, true, nullptr, 0);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef theArray) {
    // A null source gives an empty mutable array for CF objects, whereas CFArrayCreateCopy returns
    // null.
    if (theArray == nullptr) return makeArray(&kCFTypeArrayCallBacks, true, nullptr, 0);
    return makeArray(&theArray->callBacks, true, theArray->values.data(), theArray->values.size());
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    return theArray ? static_cast<CFIndex>(theArray->values.size()) : 0;
}

// The value is not retained for the caller and is only sure to last while the array holds it. Null
// can mean a bad index or a stored null.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    if (theArray == nullptr || !theArray->validIndex(idx)) return nullptr;
    return theArray->values[static_cast<size_t>(idx)];
}

// The output needs room for range.length pointers, and they are borrowed. A bad range leaves it
// untouched.
void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values) {
    if (theArray == nullptr || values == nullptr || !theArray->validRange(range)) return;
    std::copy_n(theArray->values.begin() + range.location, range.length, values);
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    if (theArray == nullptr || !theArray->validRange(range)) return kCFNotFound;
    // The index returned counts from the start of the array, not of the range: a match on the
    // third value of {2, 3} gives 4.
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (theArray->slot.doEqual(theArray->values[static_cast<size_t>(i)], value)) return i;
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value) {
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier,
                          void* context) {
    if (theArray == nullptr || applier == nullptr || !theArray->validRange(range)) return;
    // The range is checked once, before the first call, so the applier must not shrink the array.
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        applier(theArray->values[static_cast<size_t>(i)], context);
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    // An index equal to the count is allowed and inserts at the end.
    if (theArray == nullptr || idx < 0 || idx > static_cast<CFIndex>(theArray->values.size()))
        return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    theArray->values.insert(theArray->values.begin() + idx, theArray->slot.doRetain(value));
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
    if (theArray == nullptr) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    theArray->values.push_back(theArray->slot.doRetain(value));
}

void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange) {
    if (theArray == nullptr || otherArray == nullptr || !otherArray->validRange(otherRange)) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    // Copy first: otherArray may be theArray itself.
    std::vector<const void*> added(otherArray->values.begin() + otherRange.location,
                                   otherArray->values.begin() + otherRange.location +
                                       otherRange.length);
    // Values are retained through the callbacks of the receiving array, which may differ from
    // those of the source.
    for (const void* v : added)
        theArray->values.push_back(theArray->slot.doRetain(v));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    if (theArray == nullptr) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    // Setting one past the end appends: with 3 values, index 3 adds a fourth and index 4 is
    // ignored.
    if (idx == static_cast<CFIndex>(theArray->values.size())) {
        CFArrayAppendValue(theArray, value);
        return;
    }
    if (!theArray->validIndex(idx)) return;
    // Retain before release: if the old and the new value are the same object and the array holds
    // its last reference, the other order would destroy it.
    const void* retained = theArray->slot.doRetain(value);
    const void* old = theArray->values[static_cast<size_t>(idx)];
    theArray->values[static_cast<size_t>(idx)] = retained;
    theArray->slot.doRelease(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    if (theArray == nullptr || !theArray->validIndex(idx)) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    const void* old = theArray->values[static_cast<size_t>(idx)];
    theArray->values.erase(theArray->values.begin() + idx);
    theArray->slot.doRelease(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    if (theArray == nullptr) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    std::vector<const void*> old;
    // The array is already empty when the first release runs, so code triggered by it never sees a
    // released value in here.
    old.swap(theArray->values);
    for (const void* v : old)
        theArray->slot.doRelease(v);
}

void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator,
                       void* context) {
    if (theArray == nullptr || comparator == nullptr || !theArray->validRange(range)) return;
    if (!checkMutable(theArray->isMutable, __func__)) return;
    auto first = theArray->values.begin() + range.location;
    std::stable_sort(first, first + range.length, [&](const void* a, const void* b) {
        // Only "less than" places a before b; values that compare equal keep their order because
        // the sort is stable. Pointers just move, so no references change.
        return comparator(a, b, context) == kCFCompareLessThan;
    });
}
