/*
 * Defines the POSIX lock and wait functions over the C library's, so that a call bound to these
 * definitions passes through a wrapper that counts it and then forwards it with its result
 * unchanged. The flag and the count are thread-local, which lets start() and stop() work without
 * synchronization but means both must run on the thread being measured. Where counting is compiled
 * out, stubs keep the same interface.
 */
#include "LockCounter.h"

// Under a sanitizer the runtime intercepts these functions itself; replacing them here would
// take them from it.
#if defined(ORV_SANITIZE) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_COUNT_LOCKS 0
#else
#define ORV_COUNT_LOCKS 1
#endif

#if ORV_COUNT_LOCKS

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace {

thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

inline void counted() {
    // Runs before the forwarded call, so attempts are counted, including a trylock that fails.
    if (tCounting) ++tCount;
}

// The C library's function of that name, looked up on first use (the lookup takes none of the
// locks replaced here).
template <class F> F real(F& cache, const char* name) {
    F f = __atomic_load_n(&cache, __ATOMIC_ACQUIRE);
    if (!f) {
        // RTLD_NEXT skips this program's definition; finding that one would make the wrapper call
        // itself forever. Threads racing here merely store the same address twice.
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        __atomic_store_n(&cache, f, __ATOMIC_RELEASE);
    }
    return f;
}

// Null until first use, which is how real() knows to look the function up.
int (*realMutexLock)(pthread_mutex_t*);
int (*realMutexTryLock)(pthread_mutex_t*);
int (*realRdLock)(pthread_rwlock_t*);
int (*realWrLock)(pthread_rwlock_t*);
int (*realSpinLock)(pthread_spinlock_t*);
int (*realSemWait)(sem_t*);
int (*realCondWait)(pthread_cond_t*, pthread_mutex_t*);
int (*realCondTimedWait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) {
    counted();
    return real(realMutexLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    counted();
    return real(realMutexTryLock, "pthread_mutex_trylock")(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    counted();
    return real(realRdLock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    counted();
    return real(realWrLock, "pthread_rwlock_wrlock")(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
    counted();
    return real(realSpinLock, "pthread_spin_lock")(l);
}
int sem_wait(sem_t* s) {
    counted();
    return real(realSemWait, "sem_wait")(s);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    counted();
    return real(realCondWait, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    counted();
    return real(realCondTimedWait, "pthread_cond_timedwait")(c, m, t);
}

} // extern "C"

namespace orvtest::locks {

bool available() {
    return true;
}
void start() {
    // Zeroing discards any earlier count, so start() calls don't nest.
    tCount = 0;
    tCounting = true;
}
std::size_t stop() {
    tCounting = false;
    return tCount;
}

} // namespace orvtest::locks

#else

namespace orvtest::locks {

bool available() {
    return false;
}
void start() {}
std::size_t stop() {
    // Zero here doesn't mean that no lock was taken; check available() first.
    return 0;
}

} // namespace orvtest::locks

#endif
