#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

static_assert(ParamSmoother::kChunkFrames <= ValvoraDSP::Oversampler::kBlock);
constexpr float kActive = 0.0001f; // knob targets and fades below this count as off
constexpr float kNoDesignKey = -1e9f;
using Float16 = float __attribute__((vector_size(64)));

// A record's value held to its parameter's range.
float held(valvora::Param id, float v) {
    return clampToRange(valvora::kParams[id], v);
}

} // namespace

void ValvoraDSP::prepare(float sampleRate) {
    fs = sampleRate;
    fsi = 2.0f * sampleRate;
    coeff = ParamSmoother::chunkCoef(sampleRate);
    for (auto& f : fir)
        f.design(2);
    match.prepare(sampleRate);
    needle.set(sampleRate);
    tube.rtBias = RationalTanh(kTubeBias);
    reset();
}

void ValvoraDSP::reset() {
    for (auto& f : fir)
        f.reset();
    for (auto& s : eqState)
        s.fill(0.0);
    for (auto& s : cutState)
        s.fill(0.0);
    match.reset();
    for (auto& r : recent)
        r.fill(0.0f);
    recentEnd.fill(0);
    rested.fill(0);
    needle.reset();
    designKey.fill(kNoDesignKey);
    primed = false;
}

void ValvoraDSP::keepRecent(int c, const float* x, int len) {
    float* const ring = recent[c].data();
    const int first = std::min(len, kRecent - recentEnd[c]);
    std::copy_n(x, first, ring + recentEnd[c]);
    std::copy_n(x + first, len - first, ring);
    recentEnd[c] = (recentEnd[c] + len) % kRecent;
    rested[c] = std::min(rested[c] + len, kRecent + 1);
}

// While the wet path rested it would have passed the input through the oversampler alone: the
// sections as they were, each the identity with cleared states, and the cuts' blend adding a
// zero. The rest's inputs run through it that way, from where it stopped; after a longer rest the
// last kRecent from a cleared state, which leaves it as it would be, as it keeps nothing older
// than its filters' spans.
void ValvoraDSP::catchUp(int c) {
    if (rested[c] > kRecent) {
        fir[c].reset();
        rested[c] = kRecent;
    }
    float up[2 * kChunk], down[kChunk];
    for (int done = 0; done < rested[c];) {
        const int at = (recentEnd[c] + kRecent - rested[c] + done) % kRecent;
        const int len = std::min({kChunk, rested[c] - done, kRecent - at});
        fir[c].upBlock(recent[c].data() + at, len, up);
        for (int j = 0; j < 2 * len; ++j)
            up[j] += 0.0f;
        fir[c].downBlock(up, len, down);
        done += len;
    }
    rested[c] = 0;
}

// The equalizer sections over a span in place, then the cuts from their output into cutOut, both
// in one loop.
ORV_SIMD_CLONES void ValvoraDSP::runSections(EqChain& eqChain, CutChain& cutChain, Float2* eqOut,
                                             Float2* cutOut, int m) {
    eqChain.processChained(cutChain, eqOut, cutOut, m);
}

ORV_SIMD_CLONES void ValvoraDSP::process(const float* const* in, float* const* out, int channels,
                                         int frames, const ValvoraParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);

    const float program = p.programIn >= 0.5f ? 1.0f : 0.0f;
    const float mid = p.midIn >= 0.5f ? 1.0f : 0.0f;
    const bool filter = p.filterIn >= 0.5f;
    const bool lowCutOn = filter && p.lowCut > 0;
    const bool highCutOn =
        filter && p.highCut < paramIndex(valvora::kParams[valvora::kHighCut].maxValue);
    const bool autoOn = p.autoGain >= 0.5f;

    std::array<float, kSmoothed> target{};
    target[kLowBoost] = program * held(valvora::kLowBoost, p.lowBoost);
    target[kLowAtten] = program * held(valvora::kLowAtten, p.lowAtten);
    target[kHighBoost] = program * held(valvora::kHighBoost, p.highBoost);
    target[kHighAtten] = program * held(valvora::kHighAtten, p.highAtten);
    target[kPeakLow] = mid * held(valvora::kMidPeakLow, p.midPeakLow);
    target[kDip] = mid * held(valvora::kMidDip, p.midDip);
    target[kPeakHigh] = mid * held(valvora::kMidPeakHigh, p.midPeakHigh);
    target[kBandwidth] = held(valvora::kBandwidth, p.bandwidth);
    target[kOutput] = held(valvora::kOutput, p.output);
    target[kAnalog] = p.analog < 100.0f ? std::max(0.0f, p.analog * 0.01f) : 1.0f;
    target[kCutMix] = lowCutOn || highCutOn ? 1.0f : 0.0f;
    bool active = lowCutOn || highCutOn || target[kAnalog] > 0.0f;
    for (int k = kLowBoost; k <= kPeakHigh; ++k)
        active = active || target[k] > kActive;
    target[kWetMix] = active ? 1.0f : 0.0f;

    if (!primed) {
        for (int k = 0; k < kSmoothed; ++k)
            if (k != kWetMix) smooth[k] = target[k];
        primed = true;
    }

    // The second lane of a mono run works on scratch state.
    std::array<double, 2 * kEqSections> spareEq{};
    std::array<double, 2 * kCutSections> spareCut{};
    double* eqRight = n > 1 ? eqState[1].data() : spareEq.data();
    double* cutRight = n > 1 ? cutState[1].data() : spareCut.data();

    // The needle, in a local over the call, steps toward a chunk's output levels beside the next
    // chunk's loudness match (in a span, beside the pipeline's round after the one the chunk
    // comes out of), and toward the last chunk's at the end.
    NeedleRun vu(needle);
    int steps = 0; // of the needle in this call
    float level[kChunk];
    int pending = 0;
    // Output frames start .. start + len - 1: v (per channel, v[c][i]) times gain, and their
    // levels for the needle.
    auto emit = [&](int start, int len, const auto& v, const float* gain)
        __attribute__((always_inline)) {
        if (n == 2) { // the sum below for two channels, 0 + |y0| being |y0|
            float* const out0 = out[0] + start;
            float* const out1 = out[1] + start;
            for (int i = 0; i < len; ++i) {
                const float y0 = v[0][i] * gain[i], y1 = v[1][i] * gain[i];
                out0[i] = y0;
                out1[i] = y1;
                level[i] = (std::fabs(y0) + std::fabs(y1)) / 2.0f;
            }
        } else {
            for (int i = 0; i < len; ++i) {
                level[i] = 0.0f;
                for (int c = 0; c < n; ++c) {
                    const float y = v[c][i] * gain[i];
                    out[c][start + i] = y;
                    level[i] += std::fabs(y);
                }
                level[i] /= static_cast<float>(n);
            }
        }
        pending = len;
    };
    // The chunk at `start` after its wet and dry signals: the loudness match and the output.
    auto finishChunk = [&](int start, int len, const float(*dry)[kChunk], const float(*v)[kChunk],
                           float outputDb) __attribute__((always_inline)) {
        const float* refs[kMaxChannels] = {dry[0], dry[1]};
        const float* mixed[kMaxChannels] = {v[0], v[1]};
        float gain[kChunk];
        if (pending == len) {
            match.gainsBeside(refs, mixed, n, len, autoOn, outputDb, gain,
                              [&](int i) { vu.take(steps++, level[i]); });
        } else { // the first chunk of the call, or a shorter last one
            match.gains(refs, mixed, n, len, autoOn, outputDb, gain);
            for (int i = 0; i < pending; ++i)
                vu.take(steps++, level[i]);
        }
        emit(start, len, v, gain);
    };
    // A span's wet chunks from `start` after their wet and dry signals (in mixSpan and drySpan):
    // the same in one pipeline over the span, the needle stepping toward a chunk's levels beside
    // the work on the chunks after it.
    static_assert(kChunk == DelayedLoudnessMatch::kPipedPart);
    auto finishSpan = [&](int start, int len, const float* outputDb)
        __attribute__((always_inline)) {
        const float* refs[kMaxChannels] = {drySpan[0].data(), drySpan[1].data()};
        const float* mixed[kMaxChannels] = {mixSpan[0].data(), mixSpan[1].data()};
        match.gainsPiped(
            refs, mixed, n, len, autoOn, outputDb,
            [&](int j) __attribute__((always_inline)) {
                if (j < pending) vu.take(steps++, level[j]);
                // Each chunk's levels once: none more until the next chunk comes out.
                if (j == kChunk - 1) pending = 0;
            },
            [&](int from, int partLen, const float* gain) __attribute__((always_inline)) {
                const float* v[kMaxChannels] = {mixed[0] + from, mixed[1] + from};
                emit(start + from, partLen, v, gain);
            });
    };

    // The wet chunks of a span (frames spanStart .. spanStart + spanFrames, oversampled into
    // eqSpan) share their sections: those run over the whole span at once, then each chunk goes
    // on with its own smoothed controls. A span ends before a redesign, a resting chunk, a
    // section still draining (a gather per chunk leaves it out once it has drained) or when full.
    EqChain eqChain;
    CutChain cutChain;
    int spanStart = 0, spanFrames = 0;
    bool spanDrains = false;

    for (int start = 0;; start += kChunk) {
        const bool done = start >= frames;
        const int len = std::min(kChunk, frames - start);
        bool redesign = false, tubeOn = false;
        float wetMix = 0.0f;
        if (!done) {
            for (int k = 0; k < kSmoothed; ++k)
                smooth[k] += (target[k] - smooth[k]) * coeff;
            if (!active && smooth[kWetMix] < kActive) smooth[kWetMix] = 0.0f;
            tubeOn = smooth[kAnalog] > kActive;
            wetMix = smooth[kWetMix];
            redesign = !designMatches(p, lowCutOn, highCutOn);
        }

        // The wet path rests while its output cannot reach the mix and nothing in it but the
        // oversampler changes the signal; the oversampler catches up when it is needed again.
        // Asked before the span runs and again once the sections are gathered for this chunk.
        const auto wetRests = [&] {
            return wetMix == 0.0f && !tubeOn && eqChain.active() == 0 && cutChain.active() == 0;
        };

        // The span so far runs through the sections as they were, before they change, before a
        // resting chunk and at the end.
        if (spanFrames > 0 &&
            (done || redesign || spanDrains || spanFrames == kSpan || wetRests())) {
            runSections(eqChain, cutChain, eqSpan.data(), cutSpan.data(), 2 * spanFrames);
            eqChain.scatter(eqState[0].data(), eqRight);
            cutChain.scatter(cutState[0].data(), cutRight);
            for (int c = 0; c < n; ++c)
                match.delaySpan(c, guarded[c].data(), drySpan[c].data(), spanFrames);
            float outputDb[kSpanChunks];
            for (int from = 0; from < spanFrames; from += kChunk) {
                const int chunkLen = std::min(kChunk, spanFrames - from);
                const WetControls& w = wetControls[from / kChunk];
                outputDb[from / kChunk] = w.outputDb;
                const float* dry[kMaxChannels] = {drySpan[0].data() + from,
                                                  drySpan[1].data() + from};
                float* v[kMaxChannels] = {mixSpan[0].data() + from, mixSpan[1].data() + from};

                // The cuts faded in over the equalizer and the tube after them, back to one
                // buffer per channel: eight samples at a time, then four, then one by one, the
                // tube's operations on every lane as on one sample (a mono run's second lane
                // holds zeros that nothing reads).
                const Float2* const eqOut = eqSpan.data() + 2 * from;
                const Float2* const cutOut = cutSpan.data() + 2 * from;
                float up[kMaxChannels][2 * kChunk];
                const int m = 2 * chunkLen;
                if (w.tubeOn) tube.set(kTubeDrive, kTubeAnalogFactor, w.analog);
                auto blend = [&](auto tubeOn) __attribute__((always_inline)) {
                    auto shape = [&](auto y) __attribute__((always_inline)) {
                        if constexpr (decltype(tubeOn)::value) return tube.processLanes(y);
                        return y;
                    };
                    int j = 0;
                    for (; j + 8 <= m; j += 8) {
                        const auto* e = reinterpret_cast<const float*>(eqOut + j);
                        const auto* c = reinterpret_cast<const float*>(cutOut + j);
                        const Float16 ev = loadFloats<Float16>(e), cv = loadFloats<Float16>(c);
                        const Float16 y = shape(ev + (cv - ev) * w.cutMix);
                        storeFloats(up[0] + j,
                                    __builtin_shufflevector(y, y, 0, 2, 4, 6, 8, 10, 12, 14));
                        storeFloats(up[1] + j,
                                    __builtin_shufflevector(y, y, 1, 3, 5, 7, 9, 11, 13, 15));
                    }
                    for (; j + 4 <= m; j += 4) {
                        const Float8 e =
                            loadFloats<Float8>(reinterpret_cast<const float*>(eqOut + j));
                        const Float8 c =
                            loadFloats<Float8>(reinterpret_cast<const float*>(cutOut + j));
                        const Float8 y = shape(e + (c - e) * w.cutMix);
                        storeFloat4(up[0] + j, __builtin_shufflevector(y, y, 0, 2, 4, 6));
                        storeFloat4(up[1] + j, __builtin_shufflevector(y, y, 1, 3, 5, 7));
                    }
                    for (; j < m; ++j) {
                        const Float2 e = eqOut[j];
                        const Float2 y = shape(e + (cutOut[j] - e) * w.cutMix);
                        up[0][j] = y[0];
                        up[1][j] = y[1];
                    }
                };
                if (w.tubeOn)
                    blend(std::true_type{});
                else
                    blend(std::false_type{});

                float wet[kMaxChannels][kChunk];
                for (int c = 0; c < n; ++c)
                    fir[c].downBlock(up[c], chunkLen, wet[c]);
                for (int c = 0; c < n; ++c)
                    for (int i = 0; i < chunkLen; ++i)
                        v[c][i] = w.wetMix > 0.0f ? dry[c][i] + (wet[c][i] - dry[c][i]) * w.wetMix
                                                  : dry[c][i];
            }
            finishSpan(spanStart, spanFrames, outputDb);
            spanFrames = 0;
        }
        if (done) break;
        if (redesign) design(p, lowCutOn, highCutOn);
        if (spanFrames == 0) {
            eqChain.gather(eq.data(), eq.data(), eqState[0].data(), eqRight);
            cutChain.gather(cut.data(), cut.data(), cutState[0].data(), cutRight);
            spanDrains = eqChain.draining() || cutChain.draining();
        }

        if (wetRests()) {
            float x[kMaxChannels][kChunk], dry[kMaxChannels][kChunk];
            for (int c = 0; c < n; ++c) {
                guardInput(in[c] + start, x[c], len);
                match.delayBlock(c, x[c], dry[c], len);
                keepRecent(c, x[c], len);
            }
            finishChunk(start, len, dry, dry, smooth[kOutput]);
            continue;
        }

        // A wet chunk joins the span: its input guarded and oversampled, the channels
        // interleaved into two-lane samples, four samples at a time and the rest alone.
        if (spanFrames == 0) spanStart = start;
        const int at = start - spanStart;
        float up[kMaxChannels][2 * kChunk];
        for (int c = 0; c < n; ++c) {
            guardInput(in[c] + start, guarded[c].data() + at, len);
            if (rested[c] > 0) catchUp(c);
            fir[c].upBlock(guarded[c].data() + at, len, up[c]);
        }
        if (n < 2) std::fill_n(up[1], 2 * len, 0.0f);
        Float2* const io = eqSpan.data() + 2 * at;
        const int m = 2 * len, whole = m & ~3;
        for (int j = 0; j < whole; j += 4) {
            const Float4 l = loadFloat4(up[0] + j), r = loadFloat4(up[1] + j);
            storeFloats(reinterpret_cast<float*>(io + j),
                        __builtin_shufflevector(l, r, 0, 4, 1, 5, 2, 6, 3, 7));
        }
        for (int j = whole; j < m; ++j)
            io[j] = Float2{up[0][j], up[1][j]};
        wetControls[at / kChunk] =
            WetControls{smooth[kCutMix], wetMix, smooth[kAnalog], smooth[kOutput], tubeOn};
        spanFrames = at + len;
    }
    for (int i = 0; i < pending; ++i)
        vu.take(steps++, level[i]);
    vu.finish(needle, steps);
}

} // namespace orv
