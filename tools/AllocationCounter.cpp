/*
 * Replaces the executable's C allocation functions and operator new with versions that count calls
 * and pass them on to glibc. A thread calls start, runs the code under test, and gets from stop
 * the number of allocations it made in between; other threads' allocations are not included. Under
 * a sanitizer the replacements are left out and stop returns 0, so a caller must ask available()
 * before reading 0 as "no allocations".
 */
#include "AllocationCounter.h"

// A sanitizer brings its own allocator and looks symbols up through it while it starts,
// before main; an allocator replaced here would run before the sanitizer is ready and
// hide allocations from it. Under any sanitizer that replaces the allocator the counter
// stands aside and counts nothing, whether the build asked for the sanitizer through
// ORV_SANITIZE or with its own -fsanitize flags.
#if defined(ORV_SANITIZE) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||      \
    defined(__SANITIZE_HWADDRESS__)
#define ORV_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer) || __has_feature(hwaddress_sanitizer)
#define ORV_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ORV_COUNT_ALLOCATIONS
// Reached when neither test above set the macro, including a compiler that has __has_feature but
// no sanitizer turned on.
#define ORV_COUNT_ALLOCATIONS 1
#endif

#if ORV_COUNT_ALLOCATIONS

#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
// These are glibc's own entry points. Forwarding to malloc instead would call the replacement
// below again without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace {

// Plain thread-locals of the executable: reading them never allocates.
thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

inline void counted() {
    if (tCounting) ++tCount;
}

// operator new must return a non-null pointer even for size 0, so 0 becomes 1. Calling
// __libc_malloc directly also keeps one new from being counted twice, here and in malloc.
void* allocate(size_t n) {
    counted();
    return __libc_malloc(n ? n : 1);
}

void* allocateAligned(size_t alignment, size_t n) {
    counted();
    return __libc_memalign(alignment, n ? n : 1);
}

} // namespace

extern "C" {

void* malloc(size_t n) {
    counted();
    return __libc_malloc(n);
}

void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}

// Counts as one allocation per call, even when the block shrinks or stays in place.
void* realloc(void* p, size_t n) {
    counted();
    return __libc_realloc(p, n);
}

void* memalign(size_t alignment, size_t n) {
    counted();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) {
    counted();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
    // An alignment of 24 is refused because 24 & 23 is 16, while 32 & 31 is 0 and passes. Refused
    // calls are not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, n);
    // The error is the return value, and *out is left as it was.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t n) {
    counted();
    return __libc_valloc(n);
}

void* pvalloc(size_t n) {
    counted();
    return __libc_pvalloc(n);
}

} // extern "C"

void* operator new(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
// The nothrow forms hand a null pointer to the caller where the plain forms throw bad_alloc.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new(size_t n, std::align_val_t a) {
    if (void* p = allocateAligned(static_cast<size_t>(a), n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) {
    if (void* p = allocateAligned(static_cast<size_t>(a), n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<size_t>(a), n);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<size_t>(a), n);
}
// free is not replaced, and it accepts blocks from both __libc_malloc and __libc_memalign, so
// every form of delete can end here. Releases are not counted.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace quorvel::allocations {

bool available() {
    return true;
}

// Each start begins again from zero, so nested measurements on one thread would lose the outer
// count.
void start() {
    tCount = 0;
    tCounting = true;
}

// Counting ends before the result is read, and allocations made afterwards leave it unchanged.
std::size_t stop() {
    tCounting = false;
    return tCount;
}

} // namespace quorvel::allocations

#else

namespace quorvel::allocations {

// Tells callers that the 0 from stop below means nothing was measured.
bool available() {
    return false;
}
void start() {}
std::size_t stop() {
    return 0;
}

} // namespace quorvel::allocations

#endif
