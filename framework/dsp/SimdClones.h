// Run-time selection of a function's build on x86-64: the macro before a function definition
// builds it more than once, and the loader picks the build the processor runs. Thread-sanitizer
// builds make one plain build: the loader makes its pick before the sanitizer's runtime has
// started, and the pick, instrumented there, then crashes (the address and undefined-behaviour
// sanitizers leave the pick uninstrumented, so their builds keep it: the 256-bit and the
// baseline builds; a third, 512-bit build of the same source would only cost their build time).
// Test programs can force the pick to the baseline builds (tests/support/SimdKernelSelection.cpp,
// ORV_SIMD_KERNELS=baseline).
//
// ORV_SIMD_CLONES: for processors with 512-bit vectors (x86-64-v4, which also has 32 vector
// registers), for processors with 256-bit vectors (AVX2) and for every other one. Fused
// multiply-add stays off in all three (x86-64-v4 has it: contraction is turned off there), so all
// three round alike.
//
// ORV_FMA_CLONES: for processors with 256-bit vectors and fused multiply-add (AVX2 and FMA) and
// for every other one, the first fusing a product and a sum into one operation with one
// rounding. That shortens loops bound by one long chain of dependent operations; the two builds
// then differ in the last bits.
//
// ORV_SIMD_DISPATCH: defined where the macros above make more than one build, for a function
// whose builds are written out one by one (target attributes), for the loader to pick alike.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ORV_SIMD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_SIMD_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && !defined(ORV_SIMD_THREAD_SANITIZER)
#define ORV_SIMD_DISPATCH 1
#if defined(__SANITIZE_ADDRESS__)
#define ORV_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_SIMD_CLONES                                                                            \
    __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))                            \
    __attribute__((optimize("fp-contract=off")))
#endif
#define ORV_FMA_CLONES                                                                             \
    __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("fp-contract=fast")))
#else
#define ORV_SIMD_CLONES
#define ORV_FMA_CLONES
#endif
