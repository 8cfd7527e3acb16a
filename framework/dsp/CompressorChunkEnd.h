// The last step of every compressor chunk: the output gain on the wet signal, the wet/dry tail
// into the host's output and, when the engine keeps one, the main needle.
#pragma once

#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/WetDryTail.h"

#include <array>
#include <cstdint>

namespace orv {

// One chunk's signals (every buffer holds at least `frames` samples of each of `channels`).
struct CompressorChunk {
    using Channels =
        std::array<std::array<float, WetDryTail::kMaxFrames>, WetDryTail::kMaxChannels>;

    CompressorChunk(Channels& wetSignal, const float* outputGain, const Channels& dryInput,
                    const float* wetFraction, float* const* hostOut, int offset, int channelCount,
                    int frameCount)
        : wet(&wetSignal), gain(outputGain), dry(&dryInput), mix(wetFraction), out(hostOut),
          start(offset), channels(channelCount), frames(frameCount) {}

    // wet[c][i] = source[c][i] * gain[i]; no source: `wet` is scaled in place.
    Channels* wet;
    const float* gain;
    const Channels* source = nullptr;
    // The guarded input and the per-sample wet fraction.
    const Channels* dry;
    const float* mix;
    // The host's buffers for the whole call; the chunk lands at `start`.
    float* const* out;
    int start;
    int channels;
    int frames;
    // Saturation gain of the output conditioning: one for the chunk, or one per sample when
    // `condGains` is set, with per-sample bypass flags when `bypass` is set.
    float condGain = 0.0f;
    const float* condGains = nullptr;
    const std::uint8_t* bypass = nullptr;
};

// A needle stepped after the tail: toward gains[i], or with `showOutput` toward the largest
// output magnitude times `scale` (stepNeedle). No needle: nothing is stepped.
struct ChunkNeedle {
    NeedleBallistics* needle = nullptr;
    const float* gains = nullptr;
    bool showOutput = false;
    float scale = 1.0f;
};

// Output gain, tail and needle for one chunk of at most WetDryTail::kMaxFrames frames.
void finishCompressorChunk(WetDryTail& tail, const CompressorChunk& chunk,
                           const ChunkNeedle& needle = {});

} // namespace orv
