// CFDictionary: key-value pairs in insertion order, looked up through the key callbacks.
#include "CoreFoundation/CFCollectionCallBacks.h"

#include <unordered_map>

using namespace cfimpl;

namespace {
// Maps keys to values with a list of entries and a hash index that holds positions in that list.
// The list gives enumeration its insertion order, while the index makes lookup by the key
// callbacks fast. Four members, add, replaceAt, removeAt and clear, keep the two in step and
// balance the retains and releases; the public functions check their arguments and go through
// them. The string-copying key callback stores its own copy of a string key, so later edits to a
// mutable string cannot alter a key that is already filed under its hash.
const void* copyStringKey(CFAllocatorRef, const void* key) {
    if (CFGetTypeID(key) == CFStringGetTypeID())
        return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(key));
    return CFRetain(key);
}
} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, typeRetainCallBack, typeReleaseCallBack, CFCopyDescription, CFEqual, CFHash};
// Differs from the set above only in how a key is retained. The plain release still fits, because
// a copied string is also one owned reference.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyStringKey, typeReleaseCallBack, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, typeRetainCallBack, typeReleaseCallBack, CFCopyDescription, CFEqual};

// Two rules hold between calls: no two entries have equal keys, and index has one item per entry,
// mapping the stored key's hash to its position in entries.
struct CFOpaqueDictionary : Object {
    struct Entry {
        const void* key;
        const void* value;
    };

    CFOpaqueDictionary(const CFDictionaryKeyCallBacks* kcb, const CFDictionaryValueCallBacks* vcb,
                       bool mutableEntries)
        : Object(kDictionaryType), isMutable(mutableEntries) {
        if (kcb != nullptr) {
            keyCallBacks = *kcb;
            // The order of the initialisers must follow the fields of SlotCallBacks.
            keySlot = {kcb->retain, kcb->release, kcb->copyDescription, kcb->equal, kcb->hash};
        }
        if (vcb != nullptr) {
            valueCallBacks = *vcb;
            // Value callbacks have no hash function; values are never looked up by hash, so that
            // slot stays null.
            valueSlot = {vcb->retain, vcb->release, vcb->copyDescription, vcb->equal, nullptr};
        }
    }
    ~CFOpaqueDictionary() override { clear(); }

    // Index of the entry with an equal key, or -1.
    long find(const void* key) const {
        // The hash only narrows the search. Different keys may share one, which is why the index
        // is a multimap and each candidate is confirmed by the equality callback.
        auto [first, last] = index.equal_range(keySlot.doHash(key));
        for (auto it = first; it != last; ++it)
            if (keySlot.doEqual(entries[it->second].key, key)) return static_cast<long>(it->second);
        return -1;
    }

    // The key must not be present yet, as nothing here checks for it; callers use find first or
    // copy from a dictionary whose keys are already unique.
    void add(const void* key, const void* value) {
        // The retain callback may return a different pointer, such as a copied string, so its
        // result is what gets stored, hashed and later released.
        const void* k = keySlot.doRetain(key);
        entries.push_back({k, valueSlot.doRetain(value)});
        index.emplace(keySlot.doHash(k), entries.size() - 1);
    }

    // The stored key and its position stay; only the value changes. The new value is retained
    // before the old one is released, in case both are the same object.
    void replaceAt(size_t pos, const void* value) {
        const void* retained = valueSlot.doRetain(value);
        const void* old = entries[pos].value;
        entries[pos].value = retained;
        valueSlot.doRelease(old);
    }

    void removeAt(size_t pos) {
        // Copied out first, because the erase overwrites this slot and the pointers are still
        // needed for the releases.
        const Entry old = entries[pos];
        entries.erase(entries.begin() + static_cast<long>(pos));
        // Erasing shifts the later entries down, so their indexed positions are wrong: after
        // removing 1 from 0, 1, 2, the old entry 2 sits at 1. The index is rebuilt in full, which
        // makes a removal cost time in proportion to the count.
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            index.emplace(keySlot.doHash(entries[i].key), i);
        // Released last, when list and index agree again, since a release can run code that looks
        // at this dictionary.
        keySlot.doRelease(old.key);
        valueSlot.doRelease(old.value);
    }

    void clear() {
        std::vector<Entry> old;
        // Both structures are emptied before the first release, for the same reason as in
        // removeAt.
        old.swap(entries);
        index.clear();
        for (const Entry& e : old) {
            keySlot.doRelease(e.key);
            valueSlot.doRelease(e.value);
        }
    }

    // Insertion order does not matter. With equal counts and unique keys, finding each key of this
    // one in the other is enough. Keys are looked up with the other dictionary's callbacks, values
    // compared with this one's.
    bool equals(const Object& other) const override {
        const auto& o = static_cast<const CFOpaqueDictionary&>(other);
        if (entries.size() != o.entries.size()) return false;
        for (const Entry& e : entries) {
            const long pos = o.find(e.key);
            if (pos < 0 || !valueSlot.doEqual(e.value, o.entries[static_cast<size_t>(pos)].value))
                return false;
        }
        return true;
    }
    // Equal dictionaries have equal counts, so this agrees with equals, though all dictionaries of
    // one size collide.
    CFHashCode hash() const override { return entries.size(); }
    std::string describe(int indent) const override {
        std::string out = "{\n";
        for (const Entry& e : entries) {
            out += indentText(indent + 1) + keySlot.doDescribe(e.key, indent + 1) + " = " +
                   valueSlot.doDescribe(e.value, indent + 1) + ";\n";
        }
        return out + indentText(indent) + "}";
    }

    // Kept whole, next to the slots, so that copyOf can create a dictionary with the same
    // callbacks.
    CFDictionaryKeyCallBacks keyCallBacks{};
    CFDictionaryValueCallBacks valueCallBacks{};
    SlotCallBacks keySlot;
    SlotCallBacks valueSlot;
    std::vector<Entry> entries;
    std::unordered_multimap<CFHashCode, size_t> index;
    const bool isMutable;
};

namespace {

CFOpaqueDictionary* copyOf(CFDictionaryRef source, bool isMutable) {
    // Only the mutable copy gets here with a null source and receives an empty dictionary for CF
    // objects; CFDictionaryCreateCopy returns null before calling.
    if (source == nullptr)
        return new CFOpaqueDictionary(&kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks, isMutable);
    auto* dict = new CFOpaqueDictionary(&source->keyCallBacks, &source->valueCallBacks, isMutable);
    // The source's keys are unique already, so add needs no lookup first, and walking the list
    // keeps the insertion order.
    for (const auto& e : source->entries)
        dict->add(e.key, e.value);
    return dict;
}

} // namespace

CFTypeID CFDictionaryGetTypeID(void) {
    return kDictionaryType;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (keys == nullptr || values == nullptr))) return nullptr;
    auto* dict = new CFOpaqueDictionary(keyCallBacks, valueCallBacks, false);
    for (CFIndex i = 0; i < numValues; ++i) {
        // A repeated key keeps its first position and takes the last value: keys a, b, a with
        // values 1, 2, 3 give a = 3, b = 2 and a count of 2.
        const long pos = dict->find(keys[i]);
        if (pos >= 0)
            dict->replaceAt(static_cast<size_t>(pos), values[i]);
        else
            dict->add(keys[i], values[i]);
    }
    return dict;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    return theDict ? copyOf(theDict, false) : nullptr;
}

// The capacity argument is ignored.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    return new CFOpaqueDictionary(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex,
                                                     CFDictionaryRef theDict) {
    return copyOf(theDict, true);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return theDict ? static_cast<CFIndex>(theDict->entries.size()) : 0;
}

// Tells a stored null from a missing key, which CFDictionaryGetValue cannot. The value is
// borrowed, and on a miss the output is left untouched.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key,
                                      const void** value) {
    if (theDict == nullptr) return false;
    const long pos = theDict->find(key);
    if (pos < 0) return false;
    if (value) *value = theDict->entries[static_cast<size_t>(pos)].value;
    return true;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    // Has to start as null, because a miss does not write to it.
    const void* value = nullptr;
    CFDictionaryGetValueIfPresent(theDict, key, &value);
    return value;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    return theDict != nullptr && theDict->find(key) >= 0;
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
    if (theDict == nullptr) return false;
    // Values are not indexed, so this walks the entries one by one.
    for (const auto& e : theDict->entries)
        if (theDict->valueSlot.doEqual(e.value, value)) return true;
    return false;
}

// Either output may be null; one that is given needs room for the full count. Both are filled in
// insertion order, so matching positions belong together.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    if (theDict == nullptr) return;
    for (size_t i = 0; i < theDict->entries.size(); ++i) {
        if (keys) keys[i] = theDict->entries[i].key;
        if (values) values[i] = theDict->entries[i].value;
    }
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier,
                               void* context) {
    if (theDict == nullptr || applier == nullptr) return;
    // Walks the live list, so the applier must not add or remove entries.
    for (const auto& e : theDict->entries)
        applier(e.key, e.value, context);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    // An existing key keeps its value. This is tested before mutability, so adding a key that is
    // present prints no message even on an immutable dictionary.
    if (theDict == nullptr || theDict->find(key) >= 0) return;
    if (!checkMutable(theDict->isMutable, __func__)) return;
    theDict->add(key, value);
}

// Adds or replaces, unlike CFDictionaryAddValue, which never replaces, and
// CFDictionaryReplaceValue, which never adds.
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (theDict == nullptr) return;
    if (!checkMutable(theDict->isMutable, __func__)) return;
    const long pos = theDict->find(key);
    if (pos >= 0)
        theDict->replaceAt(static_cast<size_t>(pos), value);
    else
        theDict->add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (theDict == nullptr) return;
    if (!checkMutable(theDict->isMutable, __func__)) return;
    const long pos = theDict->find(key);
    if (pos >= 0) theDict->replaceAt(static_cast<size_t>(pos), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    if (theDict == nullptr) return;
    if (!checkMutable(theDict->isMutable, __func__)) return;
    const long pos = theDict->find(key);
    // A missing key is not an error; the dictionary simply stays as it was.
    if (pos >= 0) theDict->removeAt(static_cast<size_t>(pos));
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    if (theDict == nullptr || !checkMutable(theDict->isMutable, __func__)) return;
    theDict->clear();
}
