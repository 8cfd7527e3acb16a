// The frame of an engine that runs everything between its input gain and its decimator at twice
// the host rate, for at most two channels: per channel the half-band pair and a 5 Hz DC blocker
// after the decimator; the input guarded and walked in 32-frame chunks for the chunk smoothers,
// or in spans of chunks while the controls rest (forEachSpan), with the primed flag; a K-weighted
// loudness feed of reference and output into the loudness-matched auto gain, and the output gain
// law with and without AUTO GAIN.
#pragma once

#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv {

struct Oversampled2x {
    static constexpr int kMaxChannels = 2;
    static constexpr int kChunkFrames = ParamSmoother::kChunkFrames;
    static constexpr float kDcHz = 5.0f;
    // 2x samples in a chunk.
    static constexpr int kChunk2x = 2 * kChunkFrames;
    // The most frames an engine takes at once in forEachSpan(): four chunks.
    static constexpr int kSpanFrames = 4 * kChunkFrames;
    static constexpr int kSpan2x = 2 * kSpanFrames;

    float fs = 48000.0f;
    float rate2x = 96000.0f;
    float smoothCoef = 0.0f;
    std::array<HalfbandOversampler2x, kMaxChannels> halfband{};
    std::array<DcBlocker, kMaxChannels> dc{};
    KWeightingPair kwRef; // loudness of the reference, both channels
    KWeightingPair kwOut; // loudness of the output
    LoudnessAutoGain autoGain{};
    // Cleared by prepare and reset: the next block loads the smoothed values with their targets.
    bool primed = false;
    // The present chunk's (or span's) input through guardSample (InputGuard.h).
    std::array<std::array<float, kSpanFrames>, kMaxChannels> chunkIn{};

    void prepare(float sampleRate) {
        fs = sampleRate;
        rate2x = fs + fs;
        smoothCoef = ParamSmoother::chunkCoef(fs);
        for (auto& d : dc)
            d.set(kDcHz, fs);
        kwRef.design(rate2x);
        kwOut.design(rate2x);
        autoGain.set(rate2x, LoudnessAutoGain::kCompressorAverageSeconds);
        reset();
    }

    void reset() {
        for (auto& h : halfband)
            h.reset();
        for (auto& d : dc)
            d.reset();
        kwRef.reset();
        kwOut.reset();
        autoGain.reset();
        primed = false;
    }

    // Walks `frames` frames of `channels` (at most two) channels in spans: plan(remaining)
    // does a chunk's control work and returns how many frames run with it (one chunk's, or up to
    // kSpanFrames when the chunks after it would leave every control as it is; at most
    // `remaining`); they are guarded into chunkIn and run(start, length) is called.
    template <class Plan, class Run>
    void forEachSpan(const float* const* in, int channels, int frames, Plan&& plan, Run&& run) {
        for (int start = 0; start < frames;) {
            const int length = std::min(plan(frames - start), kSpanFrames);
            for (int ch = 0; ch < channels; ++ch)
                guardInput(in[ch] + start, chunkIn[ch].data(), length);
            run(start, length);
            start += length;
        }
    }

    // forEachSpan() a chunk at a time: chunk(start, length) for each.
    template <class Chunk>
    void forEachChunk(const float* const* in, int channels, int frames, Chunk&& chunk) {
        forEachSpan(
            in, channels, frames, [](int remaining) { return std::min(kChunkFrames, remaining); },
            chunk);
    }

    // The interpolators of `channels` channels over n samples: x[ch][i] in, its two 2x samples
    // out in out[ch][2i] and out[ch][2i + 1]. Two channels run side by side.
    void upBlock(const float* const* x, float* const* out, int channels, int n) {
        if (channels > 1)
            HalfbandOversampler2x::upBlock(halfband[0], halfband[1], x[0], x[1], out[0], out[1], n);
        else
            halfband[0].upBlock(x[0], out[0], n);
    }
    // The decimators over n pairs of 2x samples: in[ch][2i] and in[ch][2i + 1] in, y[ch][i] out,
    // for a caller that runs the DC blockers (dc) on y itself, each sample in turn.
    void decimate(const float* const* in, float* const* y, int channels, int n) {
        if (channels > 1)
            HalfbandOversampler2x::downBlock(halfband[0], halfband[1], in[0], in[1], y[0], y[1], n);
        else
            halfband[0].downBlock(in[0], y[0], n);
    }
    // The decimators and DC blockers over n pairs of 2x samples: in[ch][2i] and in[ch][2i + 1]
    // in, y[ch][i] out. Two channels' blockers run in one loop, on local copies the output's
    // stores cannot alias, so that their recursions overlap.
    void downBlock(const float* const* in, float* const* y, int channels, int n) {
        decimate(in, y, channels, n);
        if (channels > 1) {
            DcBlocker left = dc[0], right = dc[1];
            float* const y0 = y[0];
            float* const y1 = y[1];
            for (int i = 0; i < n; ++i) {
                y0[i] = left.process(y0[i]);
                y1[i] = right.process(y1[i]);
            }
            dc[0] = left;
            dc[1] = right;
        } else {
            DcBlocker only = dc[0];
            float* const y0 = y[0];
            for (int i = 0; i < n; ++i)
                y0[i] = only.process(y0[i]);
            dc[0] = only;
        }
    }

    // One 2x sample of the loudness match: the K-weighted powers of the reference and of the
    // output summed over `channels` (each squared in float), the gate opened by the reference, the
    // make-up slewed. Returns the output gain: with AUTO GAIN on the make-up also takes back the
    // input gain (inputDb), so the output is as loud as the input before it; off, the make-up
    // glides to 0 dB and levelOutDb applies.
    float outputGain(Double2 reference, Double2 output, int channels, bool autoOn, float inputDb,
                     float levelOutDb) {
        const float pRef = squareSum(kwRef.process(reference), channels);
        const float pOut = squareSum(kwOut.process(output), channels);
        autoGain.measure(pOut, pRef, std::sqrt(pRef));
        const float makeup = autoGain.update(autoOn);
        return dbToGainApprox(autoOn ? makeup - inputDb : makeup + levelOutDb);
    }

    // outputGain() for each of `len` (at most kSpan2x) 2x samples in turn, the gain for
    // reference[n] and output[n] in gains[n]; the same values as the per-sample calls. The
    // weighting filters run over the whole span first (reference and output side by side in the
    // lanes of one vector), then the match and the dB-to-gain law, each in its own loop.
    void outputGains(const Double2* reference, const Double2* output, int len, int channels,
                     bool autoOn, float inputDb, float levelOutDb, float* gains);
    // The same with the two channels' samples interleaved: sample n of channel c at 2 n + c.
    void outputGains(const float* reference, const float* output, int len, int channels,
                     bool autoOn, float inputDb, float levelOutDb, float* gains);

private:
    // outputGains() with frame(n) giving sample n's four values: the reference's two channels,
    // then the output's.
    template <class Frame>
    void weightedGains(Frame&& frame, int len, int channels, bool autoOn, float inputDb,
                       float levelOutDb, float* gains);
};

} // namespace orv
