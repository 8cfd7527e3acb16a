// Reference counting, identity, descriptions, the live-object count and the clock.
#include "CoreFoundation/CFInternal.h"

#include <cstdio>
#include <ctime>

using namespace cfimpl;

namespace {
// Counts references, keeps a tally of live objects and forwards comparison, hashing and
// description to the object behind a reference. An object starts with one reference owned by its
// creator, and the release that gives up the last one deletes it; immortal objects skip this
// counting. Null and mismatched types are dealt with here, so the virtual methods need not check
// for them.
std::atomic<CFIndex> gLiveObjects{0};
} // namespace

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = nullptr;

namespace cfimpl {

Object::Object(CFTypeID type) : typeID(type), refCount(1) {
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() {
    if (!isImmortal()) gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

std::string describe(CFTypeRef cf, int indent) {
    return cf ? asObject(cf)->describe(indent) : std::string("(null)");
}

CFHashCode hashBytes(const void* bytes, size_t length) {
    // FNV-1a, 64 bits.
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        // XOR before multiply is what makes this the 1a variant. Empty input returns the start
        // value.
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return static_cast<CFHashCode>(h);
}

// Callers return early on false, so a refused change costs a message and not an abort.
bool checkMutable(bool isMutable, const char* function) {
    if (!isMutable)
        std::fprintf(stderr, "%s: the object is immutable; nothing changed\n", function);
    return isMutable;
}

} // namespace cfimpl

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    const Object* obj = asObject(cf);
    // Relaxed order is enough: the caller already holds a reference, so the object cannot vanish
    // during the increment.
    if (!obj->isImmortal())
        const_cast<Object*>(obj)->refCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr) return;
    Object* obj = const_cast<Object*>(asObject(cf));
    if (obj->isImmortal()) return;
    // fetch_sub returns the previous count, so 1 means this was the last reference. The acquire
    // and release ordering makes other threads' earlier writes to the object visible before it is
    // deleted.
    if (obj->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete obj;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    return cf ? asObject(cf)->refCount.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return cf ? asObject(cf)->typeID : 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    if (cf1 == cf2) return true;
    if (cf1 == nullptr || cf2 == nullptr) return false;
    const Object* a = asObject(cf1);
    const Object* b = asObject(cf2);
    // The type test must come first, since the equals overrides cast their argument without
    // checking.
    return a->typeID == b->typeID && a->equals(*b);
}

CFHashCode CFHash(CFTypeRef cf) {
    return cf ? asObject(cf)->hash() : 0;
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (cf == nullptr) return nullptr;
    return makeString(asObject(cf)->describe(0));
}

void CFShow(CFTypeRef cf) {
    std::string text = describe(cf, 0);
    std::fprintf(stderr, "%s\n", text.c_str());
}

CFIndex CFStandInLiveObjectCount(void) {
    return gLiveObjects.load(std::memory_order_relaxed);
}

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Moves the start from 1970 to 2001 and adds the fraction: 500000000 ns adds 0.5.
    return static_cast<double>(ts.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
           static_cast<double>(ts.tv_nsec) * 1e-9;
}
