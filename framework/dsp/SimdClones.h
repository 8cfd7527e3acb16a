// ORV_SIMD_CLONES before a function definition builds it twice on x86-64: for processors with
// 256-bit vectors (AVX2) and for every other one; the loader picks the one the processor runs.
// Fused multiply-add stays off in both, so both round alike. Sanitizer builds (ORV_SANITIZE) make
// one plain build: the loader makes its pick before a sanitizer's runtime has started, and the
// instrumented pick then crashes.
#pragma once

#if defined(__x86_64__) && !defined(ORV_SANITIZE)
#define ORV_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_SIMD_CLONES
#endif

// ORV_FMA_CLONES builds a function for processors with 256-bit vectors and fused multiply-add
// (AVX2 and FMA) and for every other one, like ORV_SIMD_CLONES, but lets the first fuse a product
// and a sum into one operation with one rounding. That shortens loops bound by one long chain of
// dependent operations; the two builds then differ in the last bits.
#if defined(__x86_64__) && !defined(ORV_SANITIZE)
#define ORV_FMA_CLONES                                                                             \
    __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("fp-contract=fast")))
#else
#define ORV_FMA_CLONES
#endif
