/*
 * Turns a chunk of mean squares into reduction targets in dB, with one loop shared by both public
 * forms and overloads choosing between a knee array and a single knee.
 */
#include "framework/dsp/GainComputer.h"

#include "framework/dsp/SimdClones.h"

namespace orv {

namespace {

// A per-sample control, or one value for the whole chunk.
[[gnu::always_inline]] inline Float8 eightAt(const float* v, int i) {
    return loadFloat8(v + i);
}
[[gnu::always_inline]] inline Float8 eightAt(float v, int) {
    return Float8{v, v, v, v, v, v, v, v};
}
inline float oneAt(const float* v, int i) {
    return v[i];
}
inline float oneAt(float v, int) {
    return v;
}

// Forced inline so that the loop is built for the instruction set of the calling function.
template <class Knee>
[[gnu::always_inline]] inline void targetsDb(const float* meanSquare, const float* threshold,
                                             const float* slope, Knee knee, float* out, int len) {
    int i = 0;
    // Eight inputs are read before their results are stored, which lets out be meanSquare itself.
    for (; i + 8 <= len; i += 8)
        storeFloat8(out + i, gaincomputer::gainTargetDb(loadFloat8(meanSquare + i),
                                                        loadFloat8(threshold + i),
                                                        loadFloat8(slope + i), eightAt(knee, i)));
    // With len 19 the vector loop covers 0 to 15 and this one 16 to 18.
    for (; i < len; ++i)
        out[i] = gainTargetDb(meanSquare[i], threshold[i], slope[i], oneAt(knee, i));
}

} // namespace

ORV_SIMD_CLONES void gainTargetsDb(const float* meanSquare, const float* threshold,
                                   const float* slope, const float* knee, float* out, int len) {
    targetsDb(meanSquare, threshold, slope, knee, out, len);
}

// A float knee picks the helpers that ignore the index.
ORV_SIMD_CLONES void gainTargetsDb(const float* meanSquare, const float* threshold,
                                   const float* slope, float knee, float* out, int len) {
    targetsDb(meanSquare, threshold, slope, knee, out, len);
}

} // namespace orv
