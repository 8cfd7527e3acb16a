/*
 * Scales the wet signal by its per-sample gain, has the tail join it with the dry input in the
 * host's buffers, then steps the needle, which may read what the tail has just written.
 */
#include "framework/dsp/CompressorChunkEnd.h"

#include "framework/dsp/SimdClones.h"

#include <algorithm>

namespace orv {

ORV_SIMD_CLONES void finishCompressorChunk(WetDryTail& tail, const CompressorChunk& chunk,
                                           const ChunkNeedle& needle) {
    const int n = std::clamp(chunk.channels, 1, WetDryTail::kMaxChannels);
    // Frames beyond kMaxFrames are dropped, not carried over, so a caller must split longer runs
    // itself.
    const int len = std::min(chunk.frames, WetDryTail::kMaxFrames);
    for (int c = 0; c < n; ++c) {
        const float* from = (chunk.source ? *chunk.source : *chunk.wet)[c].data();
        float* to = (*chunk.wet)[c].data();
        for (int i = 0; i < len; ++i)
            to[i] = from[i] * chunk.gain[i];
    }

    const std::array<const float*, WetDryTail::kMaxChannels> wet{(*chunk.wet)[0].data(),
                                                                 (*chunk.wet)[1].data()};
    const std::array<const float*, WetDryTail::kMaxChannels> dry{(*chunk.dry)[0].data(),
                                                                 (*chunk.dry)[1].data()};
    // Only the host's buffers are offset: with start 64, wet sample 0 lines up with out[0][64].
    // Mono never reads out[1].
    const std::array<float*, WetDryTail::kMaxChannels> dest{
        chunk.out[0] + chunk.start, n > 1 ? chunk.out[1] + chunk.start : nullptr};
    if (chunk.condGains)
        tail.process(wet.data(), dry.data(), chunk.mix, dest.data(), n, len, chunk.condGains,
                     chunk.bypass);
    else
        tail.process(wet.data(), dry.data(), chunk.mix, dest.data(), n, len, chunk.condGain);

    // Has to follow the tail, since with showOutput the needle follows the samples in dest.
    if (needle.needle)
        stepNeedle(*needle.needle, needle.gains, dest.data(), n, len, needle.showOutput,
                   needle.scale);
}

} // namespace orv
