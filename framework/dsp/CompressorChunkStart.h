// The input end of every compressor chunk: the host's input guarded into the chunk's buffers with
// the louder channel's power per sample (the reference the make-up is matched against), and,
// once the engine's gains are known, the loudness-matched make-up turned into output gains.
#pragma once

#include "framework/dsp/CompressorChunkEnd.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/LoudnessAutoGain.h"

#include <limits>

namespace orv {

// Whether each of the first len values of a chunk's control is v: a control that sits still
// over a chunk lets an engine take a shorter form of its loop, or keep what it worked out from
// the control's value before.
inline bool allEqual(const float* x, int len, float v) {
    // Four at a time, every lane's mismatch gathered, then the rest one by one.
    fastmath::Int4 differ{};
    int i = 0;
    for (; i + 4 <= len; i += 4)
        differ |= loadFloat4(x + i) != v;
    if ((differ[0] | differ[1] | differ[2] | differ[3]) != 0) return false;
    for (; i < len; ++i)
        if (x[i] != v) return false;
    return true;
}

// Frames [start, start + frames) of each of `channels` host inputs into `guarded` (through
// guardSample, InputGuard.h) and refPower[i] = the largest guarded[c][i]^2. Reads every input
// before anything is written to the host's outputs, so an output may be its input.
void readCompressorInput(const float* const* in, int start, int channels, int frames,
                         CompressorChunk::Channels& guarded, float* refPower);

// What the make-up is measured on and how it becomes the output gains, per sample i:
// outGain[i] = scale[i] * 10^((control[i] + min(maxMakeupDb, makeup[i])) / 20), without `scale`
// when none is given.
struct CompressorMakeup {
    // The output power: the largest wet[c][i]^2 (each sample times wetGain[i] first, when given),
    // or, with `reducedBy`, refPower[i] * g[i] * g[i] for the gains g = reducedBy.
    const CompressorChunk::Channels* wet = nullptr;
    const float* wetGain = nullptr;
    const float* reducedBy = nullptr;
    // The gain-reduction-weighted feed (LoudnessAutoGain::measureWeighted) with these gains, in
    // place of the output power.
    const float* weightedBy = nullptr;

    const float* control = nullptr; // dB per sample (the output or make-up control)
    const float* scale = nullptr;
    float maxMakeupDb = std::numeric_limits<float>::infinity();
    float* outGain = nullptr; // may be `control` or `scale`
};

// Measures and slews the make-up for one chunk of at most WetDryTail::kMaxFrames frames (toward
// 0 dB while `autoOn` is false) and writes the output gains.
void matchCompressorLoudness(LoudnessAutoGain& matcher, const float* refPower, int channels,
                             int frames, bool autoOn, const CompressorMakeup& makeup);

} // namespace orv
