// Run-time selection of a function's build on x86-64: the macro before a function definition
// builds it more than once, and the loader picks the build the processor runs. Sanitizer builds
// (ORV_SANITIZE) make one plain build: the loader makes its pick before a sanitizer's runtime has
// started, and the instrumented pick then crashes.
//
// ORV_SIMD_CLONES: for processors with 256-bit vectors (AVX2) and for every other one. Fused
// multiply-add stays off in both, so both round alike.
//
// ORV_FMA_CLONES: for processors with 256-bit vectors and fused multiply-add (AVX2 and FMA) and
// for every other one, the first fusing a product and a sum into one operation with one
// rounding. That shortens loops bound by one long chain of dependent operations; the two builds
// then differ in the last bits.
#pragma once

#if defined(__x86_64__) && !defined(ORV_SANITIZE)
#define ORV_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#define ORV_FMA_CLONES                                                                             \
    __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("fp-contract=fast")))
#else
#define ORV_SIMD_CLONES
#define ORV_FMA_CLONES
#endif
