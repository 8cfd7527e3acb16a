#include "plugins/space/Echovan/EchovanDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/space/common/SvfLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#ifdef ORV_SIMD_DISPATCH
#include <immintrin.h>
#endif

namespace orv {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
constexpr double kLfoHz = 0.45;
constexpr float kMaxModSeconds = 0.002f;
// Ducking: 0.4 dB per dB of input envelope above -50 dBFS at DUCK 100 %, at most 20 dB.
constexpr float kDuckFloorDb = 50.0f;
constexpr float kDuckSlope = 0.4f;

// std::clamp(db, 0, kDuckFloorDb) on each lane.
[[gnu::always_inline]] inline Float8 duckClamp(Float8 db) {
    const Float8 atLeast = db < 0.0f ? 0.0f : db;
    return kDuckFloorDb < atLeast ? kDuckFloorDb : atLeast;
}

// Four-point (Catmull-Rom) read at `delay` samples before w, never closer than 2 samples.
inline float cubicAt(const float* line, int mask, int w, float delay) {
    const float d = std::max(2.0f, delay);
    const int n = static_cast<int>(d);
    const float t = d - static_cast<float>(n);
    const int i = w - n;
    const float ym1 = line[(i + 1) & mask];
    const float y0 = line[i & mask];
    const float y1 = line[(i - 1) & mask];
    const float y2 = line[(i - 2) & mask];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

using EchoSpan = std::array<float, EchovanDSP::kChunk>;

// sine[i] = std::sin(phase[i]), cosine[i] = std::cos(phase[i]) for i < len.
#ifdef ORV_SIMD_DISPATCH
__attribute__((target("default")))
#endif
void sinCosRun(const float* phase, float* sine, float* cosine, int len) {
    for (int i = 0; i < len; ++i) {
        const float x = phase[i];
        sine[i] = std::sin(x);
        cosine[i] = std::cos(x);
    }
}

#ifdef ORV_SIMD_DISPATCH
// The same values on processors with 256-bit vectors and fused multiply-add, four phases at a
// time: the C library's single-precision sine and cosine on such a processor, step for step, in
// double-precision lanes. Below about 2^-12 the sine is the argument and the cosine 1; below
// pi/4 the polynomials take the argument as it is; below 120 it is reduced by the nearest
// multiple n of pi/2, the sine's argument negated for n mod 4 of 1 and 2, the cosine's value for
// n mod 4 of 2 and 3, and the two swapped for odd n. Larger arguments take the library's calls.
__attribute__((target("arch=x86-64-v3"))) void sinCosRun(const float* phase, float* sine,
                                                         float* cosine, int len) {
    const __m256d halfPiInverse = _mm256_set1_pd(0x1.45f306dc9c883p+23); // 2^24 x 2 / pi
    const __m256d halfPi = _mm256_set1_pd(0x1.921fb54442d18p+0);
    const __m256d c0 = _mm256_set1_pd(1.0), c1 = _mm256_set1_pd(-0x1.ffffffd0c621cp-2),
                  c2 = _mm256_set1_pd(0x1.55553e1068f19p-5),
                  c3 = _mm256_set1_pd(-0x1.6c087e89a359dp-10),
                  c4 = _mm256_set1_pd(0x1.99343027bf8c3p-16);
    const __m256d s1 = _mm256_set1_pd(-0x1.555545995a603p-3),
                  s2 = _mm256_set1_pd(0x1.1107605230bc4p-7),
                  s3 = _mm256_set1_pd(-0x1.994eb3774cf24p-13);
    const __m128i one = _mm_set1_epi32(1);
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128 x = _mm_loadu_ps(phase + i);
        // The exponent and the mantissa's top three bits.
        const __m128i top =
            _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), _mm_set1_epi32(0x7ff));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, _mm_set1_epi32(0x42e)))) {
            for (int j = i; j < i + 4; ++j) {
                const float y = phase[j];
                sine[j] = std::sin(y);
                cosine[j] = std::cos(y);
            }
            continue;
        }
        const __m256d xd = _mm256_cvtps_pd(x);
        const __m128i reduced = _mm_cmpgt_epi32(top, _mm_set1_epi32(0x3f3));
        const __m128i tiny = _mm_cmpgt_epi32(_mm_set1_epi32(0x398), top);
        const __m128i scaled = _mm256_cvttpd_epi32(_mm256_mul_pd(xd, halfPiInverse));
        const __m128i n = _mm_and_si128(
            reduced, _mm_srai_epi32(_mm_add_epi32(scaled, _mm_set1_epi32(0x800000)), 24));
        const __m256d r = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(n), halfPi, xd);
        const __m128i negate = _mm_and_si128(_mm_xor_si128(n, _mm_srli_epi32(n, 1)), one);
        const __m256d xs = _mm256_xor_pd(
            r, _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepi32_epi64(negate), 63)));
        const __m256d x2 = _mm256_mul_pd(r, r);
        const __m256d x3 = _mm256_mul_pd(x2, xs);
        const __m256d x4 = _mm256_mul_pd(x2, x2);
        const __m256d x5 = _mm256_mul_pd(x2, x3);
        const __m256d x6 = _mm256_mul_pd(x2, x4);
        const __m256d sinPoly =
            _mm256_fmadd_pd(_mm256_fmadd_pd(x2, s3, s2), x5, _mm256_fmadd_pd(x3, s1, xs));
        const __m256d cosPoly = _mm256_fmadd_pd(
            _mm256_fmadd_pd(x2, c4, c3), x6, _mm256_fmadd_pd(x4, c2, _mm256_fmadd_pd(x2, c1, c0)));
        const __m128 sinF = _mm256_cvtpd_ps(sinPoly);
        const __m128i cosSign = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(n, 1), one), 31);
        const __m128 cosF = _mm_xor_ps(_mm256_cvtpd_ps(cosPoly), _mm_castsi128_ps(cosSign));
        const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(n, one), one));
        const __m128 small = _mm_castsi128_ps(tiny);
        _mm_storeu_ps(sine + i, _mm_blendv_ps(_mm_blendv_ps(sinF, cosF, odd), x, small));
        _mm_storeu_ps(cosine + i,
                      _mm_blendv_ps(_mm_blendv_ps(cosF, sinF, odd), _mm_set1_ps(1.0f), small));
    }
    for (; i < len; ++i) {
        const float x = phase[i];
        sine[i] = std::sin(x);
        cosine[i] = std::cos(x);
    }
}
#endif

// cubicAt(line, mask, w + j, delay[j]) for j < len. Where no read of the span wraps around the
// line's end, four frames at a time: each frame's four points are adjacent in the line, one
// load, and four frames' loads turned into one vector per point.
[[gnu::always_inline]] inline void cubicSpan(const float* line, int mask, int w, const float* delay,
                                             int len, float* out) {
    std::array<int, EchovanDSP::kChunk> first; // index of each frame's oldest point
    EchoSpan t;
    int lowest = mask, highest = 0;
    for (int j = 0; j < len; ++j) {
        const float d = std::max(2.0f, delay[j]);
        const int n = static_cast<int>(d);
        t[j] = d - static_cast<float>(n);
        first[j] = w + j - n - 2;
        lowest = std::min(lowest, first[j]);
        highest = std::max(highest, first[j]);
    }
    int j = 0;
    if (lowest >= 0 && highest + 3 <= mask)
        for (; j + 4 <= len; j += 4) {
            const Float4 v0 = loadFloat4(line + first[j]);
            const Float4 v1 = loadFloat4(line + first[j + 1]);
            const Float4 v2 = loadFloat4(line + first[j + 2]);
            const Float4 v3 = loadFloat4(line + first[j + 3]);
            const Float4 low01 = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
            const Float4 low23 = __builtin_shufflevector(v2, v3, 0, 4, 1, 5);
            const Float4 high01 = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
            const Float4 high23 = __builtin_shufflevector(v2, v3, 2, 6, 3, 7);
            const Float4 y2 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
            const Float4 y1 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
            const Float4 y0 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
            const Float4 ym1 = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
            const Float4 c1 = 0.5f * (y1 - ym1);
            const Float4 c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const Float4 c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
            const Float4 tj = loadFloat4(&t[j]);
            storeFloat4(out + j, y0 + tj * (c1 + tj * (c2 + tj * c3)));
        }
    for (; j < len; ++j)
        out[j] = cubicAt(line, mask, w + j, delay[j]);
}

// One line's reads over a span of len frames from write position w (offset: each frame's
// modulation in samples), crossfading (equal power, weights from the crossfade's tables) while a
// time change runs. Every read is of a frame before the span.
[[gnu::always_inline]] inline void readLine(const EchovanDSP& dsp, const float* line,
                                            EchovanDSP::Tap& tap, const float* offset, int len,
                                            float* out) {
    // The fade's frames of the span: the fade ends on the frame that takes its position to 1
    // (the tables' last), and the frames after it read at the new delay.
    int fadeLen = 0;
    const int fadeFrom = tap.fadeFrame;
    const float oldDelay = tap.delayNow;
    if (tap.fading) {
        const int fadeFrames = static_cast<int>(dsp.fadeIn.size());
        fadeLen = std::min(len, fadeFrames - fadeFrom);
        tap.fadeFrame += fadeLen;
        if (tap.fadeFrame == fadeFrames) {
            tap.delayNow = tap.delayNext;
            tap.fading = false;
        }
    }
    EchoSpan at;
    for (int j = 0; j < fadeLen; ++j)
        at[j] = oldDelay + offset[j];
    for (int j = fadeLen; j < len; ++j)
        at[j] = tap.delayNow + offset[j];
    cubicSpan(line, dsp.mask, dsp.writeIndex, at.data(), len, out);
    if (fadeLen == 0) return;
    // The new delay's reads and the blend. The weights' tables were made by the fade's own
    // steps, so a fade's frames never pass their end.
    EchoSpan next, fresh;
    for (int j = 0; j < fadeLen; ++j)
        next[j] = tap.delayNext + offset[j];
    cubicSpan(line, dsp.mask, dsp.writeIndex, next.data(), fadeLen, fresh.data());
    const float* fadeIn = dsp.fadeIn.data() + fadeFrom;
    const float* fadeOut = dsp.fadeOut.data() + fadeFrom;
    for (int j = 0; j < fadeLen; ++j)
        out[j] = fresh[j] * fadeIn[j] + out[j] * fadeOut[j];
}

// Writes a span of len values into a line at write position w.
inline void writeLine(float* line, int mask, int w, int len, const float* in) {
    const int first = std::min(len, mask + 1 - w);
    std::copy_n(in, first, line + w);
    std::copy_n(in + first, len - first, line);
}

// The most frames of a span whose reads (at least `delay` samples back, never closer than
// 2, the cubic read's newest point one frame nearer) all precede the span.
inline int spanFor(float delay, int most) {
    const int n = static_cast<int>(std::max(2.0f, delay));
    return std::clamp(n - 1, 1, most);
}

// EchovanDSP::lfoPhases.
[[gnu::always_inline]] inline float lfoPhaseRun(float phase, float inc, float* out, int len) {
    // Within one power of two a sum's rounding is to whole units of the same size, so while the
    // phases stay below the next power (and below 2 pi) and inc is no exact half-unit past a
    // whole one, every step adds the same amount: the first one's.
    const float power = std::bit_cast<float>(std::bit_cast<std::uint32_t>(phase) & 0x7f800000u);
    const float unit = power * 0x1p-23f;
    const float units = inc / unit;
    const float step = (phase + inc) - phase;
    const float last = phase + static_cast<float>(len) * step;
    if (std::isnormal(phase) && phase > 0.0f && units - std::floor(units) != 0.5f &&
        last < 2.0f * power && last <= kTwoPi) {
        for (int i = 0; i < len; ++i)
            out[i] = phase + static_cast<float>(i + 1) * step;
        return last;
    }
    float ph = phase;
    for (int i = 0; i < len; ++i) {
        ph += inc;
        if (ph > kTwoPi) ph -= kTwoPi;
        out[i] = ph;
    }
    return ph;
}

} // namespace

float EchovanDSP::readCubic(const float* line, int mask, int w, float delay) {
    return cubicAt(line, mask, w, delay);
}

void EchovanDSP::sinCos(const float* phase, float* sine, float* cosine, int len) {
    sinCosRun(phase, sine, cosine, len);
}

float EchovanDSP::lfoPhases(float phase, float inc, float* out, int len) {
    return lfoPhaseRun(phase, inc, out, len);
}

void EchovanDSP::prepare(float rate) {
    sampleRate = rate;
    const double sr = rate;
    const auto size = std::bit_ceil(static_cast<unsigned>(static_cast<int>(kLineSeconds * sr) + 8));
    lineL.assign(size, 0.0f);
    lineR.assign(size, 0.0f);
    mask = static_cast<int>(size) - 1;
    phaseInc = static_cast<float>(2.0 * std::numbers::pi * kLfoHz / sr);
    chunkCoef = ParamSmoother::chunkCoef(sr);
    const float fadeStep = static_cast<float>(1.0 / (0.03 * sr));
    fadeIn.clear();
    fadeOut.clear();
    for (float pos = 0.0f;;) {
        const float angle = pos * kHalfPi;
        fadeIn.push_back(std::sin(angle));
        fadeOut.push_back(std::cos(angle));
        pos += fadeStep;
        if (pos >= 1.0f) break;
    }
    echoCoef = onePoleCoef(0.08, sr);
    inputCoef = onePoleCoef(0.03, sr);
    duckAttack = onePoleCoef(0.004, sr);
    duckRelease = onePoleCoef(0.25, sr);
    loudness.set(sr, LoudnessAutoGain::kSpaceAverageSeconds);
    reset();
}

void EchovanDSP::reset() {
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    lowCutL.reset();
    lowCutR.reset();
    highCutL.reset();
    highCutR.reset();
    for (Tap& tap : taps) {
        tap.fadeFrame = 0;
        tap.fading = false;
    }
    phase = 0.0f;
    echoPower = inputPower = 0.0f;
    duckEnv = duckDb = 0.0f;
    loudness.reset();
    started = false;
}

EchovanDSP::Targets EchovanDSP::targets(const EchovanParams& p) const {
    const float msToSamples = 0.001f * sampleRate;
    Targets t{};
    t.delayL = std::clamp(p.timeLMs, kMinTimeMs, kMaxTimeMs) * msToSamples;
    t.delayR = std::clamp(p.timeRMs, kMinTimeMs, kMaxTimeMs) * msToSamples;
    using namespace echovan;
    const auto held = [](Param id, float v) { return clampToRange(kParams[id], v); };
    t.feedback = held(kFeedback, p.feedback) / 100.0f;
    t.freeze = p.freeze >= 0.5f ? 1.0f : 0.0f;
    t.pingPong = p.pingPong == 1 ? 1.0f : 0.0f;
    t.lowCutHz = held(kLowCut, p.lowCut);
    t.highCutHz = held(kHighCut, p.highCut);
    t.width = held(kWidth, p.width) / 100.0f;
    t.mix = held(kMix, p.mix) / 100.0f;
    t.outputDb = held(kOutput, p.output);
    t.duck = held(kDuck, p.duck) / 100.0f;
    t.modDepth = held(kMod, p.mod) / 100.0f * kMaxModSeconds * sampleRate;
    return t;
}

void EchovanDSP::advanceControls(const Targets& t) {
    const float c = chunkCoef;
    ParamSmoother::advanceChunk(widthFactor, t.width, c);
    ParamSmoother::advanceChunk(mixFactor, t.mix, c);
    ParamSmoother::advanceChunk(outputDb, t.outputDb, c);
    ParamSmoother::advanceChunk(modDepth, t.modDepth, c);
    ParamSmoother::advanceChunk(freezeAmount, t.freeze, c);
    ParamSmoother::advanceChunk(feedback, t.feedback, c);
    ParamSmoother::advanceChunk(duckAmount, t.duck, c);
    ParamSmoother::advanceChunk(pingPong, t.pingPong, c);
    // A cut at its target stays there (its step's ratio is 1): no power to take.
    if (lowCutHz != t.lowCutHz) ParamSmoother::advanceChunkGeometric(lowCutHz, t.lowCutHz, c);
    if (highCutHz != t.highCutHz) ParamSmoother::advanceChunkGeometric(highCutHz, t.highCutHz, c);

    const double sr = sampleRate;
    if (lowCutDesign.due(lowCutHz, 0.0f)) {
        lowCutL.set(std::clamp(static_cast<double>(lowCutHz), 16.0, 0.45 * sr), sr);
        lowCutR.copyCoefficients(lowCutL);
    }
    if (highCutDesign.due(highCutHz, 0.0f)) {
        highCutL.set(std::clamp(static_cast<double>(highCutHz), 16.0, 0.45 * sr), sr);
        highCutR.copyCoefficients(highCutL);
    }

    const float delays[2] = {t.delayL, t.delayR};
    for (int k = 0; k < 2; ++k) {
        Tap& tap = taps[k];
        if (!tap.fading && std::fabs(delays[k] - tap.delayNow) > 0.5f) {
            tap.delayNext = delays[k];
            tap.fadeFrame = 0;
            tap.fading = true;
        }
    }
}

void EchovanDSP::process(const float* const* in, float* const* out, int channels, int frames,
                         const EchovanParams& p) {
    if (frames <= 0 || channels <= 0) return;
    for (int c = 2; c < channels; ++c)
        if (out[c] != in[c]) std::copy_n(in[c], frames, out[c]);

    const Targets t = targets(p);
    if (!started) {
        taps[0].delayNow = t.delayL;
        taps[1].delayNow = t.delayR;
        feedback = t.feedback;
        freezeAmount = t.freeze;
        pingPong = t.pingPong;
        lowCutHz = t.lowCutHz;
        highCutHz = t.highCutHz;
        widthFactor = t.width;
        mixFactor = t.mix;
        outputDb = t.outputDb;
        duckAmount = t.duck;
        modDepth = t.modDepth;
        lowCutDesign.remember(-1.0f);
        highCutDesign.remember(-1.0f);
        started = true;
    }
    const bool stereo = channels >= 2;
    const bool autoOn = p.autoGain >= 0.5f;
    const float* inL = in[0];
    const float* inR = stereo ? in[1] : in[0];
    float* outL = out[0];
    float* outR = stereo ? out[1] : nullptr;

    EchoFeed feed;
    for (int start = 0; start < frames; start += kChunk) {
        const int end = std::min(frames, start + kChunk);
        advanceControls(t);
        const float mix = mixFactor;
        ChunkGains c{};
        c.dryGain = mix <= 0.5f ? 1.0f : 2.0f * (1.0f - mix);
        c.wetGain = mix <= 0.5f ? 2.0f * mix : 1.0f;
        c.freeze = freezeAmount;
        c.feedback = feedback + c.freeze * (1.0f - feedback);
        c.inputGain = 1.0f - c.freeze;
        c.pingPong = pingPong;
        c.depth = modDepth;
        c.width = widthFactor;
        c.duckScale = kDuckSlope * duckAmount;
        c.gainOffsetDb = autoOn ? 0.0f : outputDb;
        runChunk(c, end - start, inL + start, inR + start, outL + start,
                 stereo ? outR + start : nullptr, autoOn, feed);
    }
    takeEchoFeed(feed);
}

void EchovanDSP::takeEchoFeed(EchoFeed& feed) {
    float echo = echoPower;
    for (int i = 0; i < feed.count; ++i)
        echo += echoCoef * (feed.power[i] - echo);
    echoPower = echo;
    feed.count = 0;
}

// Stage by stage over the chunk: the input side (guard, LFO, levels), then the lines span by
// span, then the meters' powers and the auto gain. A span reads only frames written before it,
// so its line reads, echo filters and line writes each run over the whole span; the filters'
// recurrences (four in the lanes of one vector, the high cuts a frame behind the low cuts) share
// one loop with the duck envelope, the input power and the previous chunk's echo power (in the
// lanes of another).
ORV_SIMD_CLONES void EchovanDSP::runChunk(const ChunkGains& c, int len, const float* inL,
                                          const float* inR, float* outL, float* outR, bool autoOn,
                                          EchoFeed& feed) {
    EchoSpan xl, xr, offL, offR, peak, refPower, wl, wr;
    guardInput(inL, xl.data(), len);
    if (outR)
        guardInput(inR, xr.data(), len);
    else
        xr = xl;
    // The LFO's phases, then their sines and cosines.
    EchoSpan lfo{};
    phase = lfoPhaseRun(phase, phaseInc, lfo.data(), len);
    sinCosRun(lfo.data(), offL.data(), offR.data(), len);
    for (int i = 0; i < len; ++i) {
        offL[i] = c.depth * (1.0f + offL[i]);
        offR[i] = c.depth * (1.0f + offR[i]);
    }
    for (int i = 0; i < len; ++i) {
        peak[i] = std::max(std::fabs(xl[i]), std::fabs(xr[i]));
        refPower[i] = 0.5f * (xl[i] * xl[i] + xr[i] * xr[i]);
    }

    // Lanes: the duck envelope (attack or release), the input power and the echo power, the
    // last fed frame by frame from the previous chunk's powers (a feed of another length is
    // taken first; a lane with no feed steps by 0 x (0 - power) and stays).
    if (feed.count != len) takeEchoFeed(feed);
    const float echoStep = feed.count > 0 ? echoCoef : 0.0f;
    if (feed.count == 0) feed.power.fill(0.0f);
    Float4 levels{duckEnv, inputPower, echoPower, 0.0f};
    const Float4 rising{duckAttack, inputCoef, echoStep, 0.0f};
    const Float4 falling{duckRelease, inputCoef, echoStep, 0.0f};
    SvfLanes filters;
    filters.load(lowCutL, lowCutR, highCutL, highCutR);
    SvfLanes::Out last01{}, last23{};
    const float freeze = c.freeze, feedback = c.feedback, inputGain = c.inputGain, pp = c.pingPong,
                width = c.width, duckScale = c.duckScale, wetGain = c.wetGain;
    for (int start = 0; start < len;) {
        int most = std::min(kChunk, len - start);
        for (const Tap& tap : taps) {
            most = spanFor(tap.delayNow, most);
            if (tap.fading) most = spanFor(tap.delayNext, most);
        }
        const int n = most;
        const int w = writeIndex;
        EchoSpan rl, rr, el, er, env{};
        readLine(*this, lineL.data(), taps[0], offL.data() + start, n, rl.data());
        readLine(*this, lineR.data(), taps[1], offR.data() + start, n, rr.data());
        filters.runStaggered(
            n,
            [&](int j) __attribute__((always_inline)) {
                const Float4 target{peak[start + j], refPower[start + j], feed.power[start + j],
                                    0.0f};
                levels += (target - levels) * (target > levels ? rising : falling);
                env[j] = levels[0];
                return Float4{rl[j], rr[j], 0.0f, 0.0f};
            },
            [&](int, const SvfLanes::Out& o) __attribute__((always_inline)) {
                return __builtin_shufflevector(o.hp, o.hp, 0, 1, 0, 1);
            },
            [&](int j, const SvfLanes::Out& o01, const SvfLanes::Out& o23)
                __attribute__((always_inline)) {
                    el[j] = o23.lp[2];
                    er[j] = o23.lp[3];
                    last01 = o01;
                    last23 = o23;
                });

        // The ducking gain, eight frames at a time (lanes past the span are unread).
        EchoSpan g{};
        for (int j = 0; j < n; j += 8) {
            const Float8 e = loadFloat8(&env[j]);
            const Float8 envDb = 20.0f * fastmath::log10(1e-9f < e ? e : 1e-9f);
            storeFloat8(&g[j], -duckScale * duckClamp(envDb + kDuckFloorDb));
        }
        duckDb = g[n - 1];
        for (int j = 0; j < n; j += 8)
            storeFloat8(&g[j], wetGain * dbToGainApprox(loadFloat8(&g[j])));

        // The echoes into the lines and out through width and gain.
        EchoSpan toL, toR;
        const float* x0 = xl.data() + start;
        const float* x1 = xr.data() + start;
        for (int j = 0; j < n; ++j) {
            const float eL = el[j] + freeze * (rl[j] - el[j]);
            const float eR = er[j] + freeze * (rr[j] - er[j]);
            const float inLine = (x0[j] + pp * (0.5f * (x0[j] + x1[j]) - x0[j])) * inputGain;
            const float inLineR = (1.0f - pp) * x1[j] * inputGain;
            const float cl = eL + pp * (eR - eL);
            const float cr = eR + pp * (eL - eR);
            toL[j] = 2.0f * RationalTanh(0.5f * (inLine + feedback * cl));
            toR[j] = 2.0f * RationalTanh(0.5f * (inLineR + feedback * cr));
            const float mid = 0.5f * (eL + eR);
            const float side = 0.5f * (eL - eR) * width;
            wl[start + j] = (mid + side) * g[j];
            wr[start + j] = (mid - side) * g[j];
        }
        writeLine(lineL.data(), mask, w, n, toL.data());
        writeLine(lineR.data(), mask, w, n, toR.data());
        writeIndex = (w + n) & mask;
        start += n;
    }
    filters.store(lowCutL, lowCutR, highCutL, highCutR, last01, last23);
    duckEnv = levels[0];
    inputPower = levels[1];
    echoPower = levels[2];

    // The chunk's echo powers for the meter, the mix, the auto gain and the output gain.
    for (int i = 0; i < len; ++i)
        feed.power[i] = 0.5f * (wl[i] * wl[i] + wr[i] * wr[i]);
    feed.count = len;
    EchoSpan yl, yr, outPower, gate, gain;
    const float dryGain = c.dryGain;
    if (outR)
        for (int i = 0; i < len; ++i) {
            yl[i] = dryGain * xl[i] + wl[i];
            yr[i] = dryGain * xr[i] + wr[i];
        }
    else
        for (int i = 0; i < len; ++i)
            yl[i] = yr[i] = dryGain * xl[i] + 0.5f * (wl[i] + wr[i]);
    for (int i = 0; i < len; ++i)
        outPower[i] = 0.5f * (yl[i] * yl[i] + yr[i] * yr[i]);
    sqrts(refPower.data(), gate.data(), len);
    loudness.measureChunk(outPower.data(), refPower.data(), gate.data(), len, autoOn, gain.data());
    const float gainOffsetDb = c.gainOffsetDb;
    for (int i = 0; i < len; ++i)
        gain[i] += gainOffsetDb;
    dbToGainsApprox<8>(gain.data(), gain.data(), len);
    for (int i = 0; i < len; ++i)
        outL[i] = yl[i] * gain[i];
    if (outR)
        for (int i = 0; i < len; ++i)
            outR[i] = yr[i] * gain[i];
}

} // namespace orv
