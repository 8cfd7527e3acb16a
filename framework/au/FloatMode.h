// Flush-to-zero and denormals-are-zero for the current thread, for the lifetime of
// a scope; the previous mode comes back when the scope ends.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORV_HAVE_MXCSR 1
#else
#define ORV_HAVE_MXCSR 0
#endif

namespace orv {

// MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x0040).
inline constexpr unsigned kFlushDenormalsBits = 0x8040;

class FlushDenormals {
public:
#if ORV_HAVE_MXCSR
    FlushDenormals() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | kFlushDenormalsBits);
    }
    ~FlushDenormals() {
        _mm_setcsr(saved);
    }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
#if ORV_HAVE_MXCSR
    unsigned saved;
#endif
};

} // namespace orv
