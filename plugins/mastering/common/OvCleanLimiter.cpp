#include "plugins/mastering/common/OvCleanLimiter.h"

#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/mastering/common/KneeOvers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

// sinc(x) cos^2(pi x / 9): the true-peak interpolation kernel.
double interpWeight(double x) {
    constexpr double pi = std::numbers::pi;
    const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
    const double w = std::cos(pi * x / 9.0);
    return sinc * w * w;
}

// 20 log10 of a linear level, floored at -180 dB.
inline float levelDb(float v) {
    return 20.0f * log10Approx(std::max(1e-9f, v + 1e-12f));
}

// The soft clip's knee, 1 dB below full scale, and the headroom above it; set when the library
// loads, so the render path reads plain constants.
const float kClipKnee = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
const float kClipRange = 1.0f - kClipKnee;

// The clip path's last step: the delayed sample in slot plus the band-limited clip difference,
// clamped to the ceiling; y takes the slot.
[[gnu::always_inline]] inline float clipStep(float& slot, float y, float clipped, float ceiling) {
    const float z = slot + clipped;
    slot = y;
    return std::fabs(z) > ceiling ? std::copysign(ceiling, z) : z;
}

// Hides a value from the optimiser, so that a copy loop stays a loop rather than a library call.
template <class V> [[gnu::always_inline]] inline void keepInRegister(V& v) {
#if defined(__x86_64__)
    __asm__("" : "+x"(v));
#else
    __asm__("" : "+w"(v));
#endif
}

// n floats from `from` to `to`, separate ranges or `to` before `from` (each load reads past every
// store before it), four at a time and then one by one, inline: the delay's runs, the boxcars'
// lines, the interpolator's inputs and the clip path's outputs are a block long at most, where a
// library copy costs a call each.
inline void copyRun(const float* from, float* to, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Float4 v = loadFloat4(from + i);
        keepInRegister(v);
        storeFloat4(to + i, v);
    }
    for (; i < n; ++i) {
        float v = from[i];
        keepInRegister(v);
        to[i] = v;
    }
}

} // namespace

float OvCleanLimiter::ceilingGain(float db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

void OvCleanLimiter::prepare(float rate, float lookAheadSeconds) {
    sampleRate = rate;
    const long d = std::lround(static_cast<double>(lookAheadSeconds) * rate);
    lookAhead = d < 5 ? kMinLookAhead : static_cast<int>(std::min<long>(d, kMaxLookAhead));
    smoothLen1 = lookAhead / 2;
    smoothLen2 = lookAhead - lookAhead / 2 + 1;
    delay = lookAhead + 3;
    minQueue.setWindow(lookAhead);

    for (int p = 0; p < kPhases; ++p) {
        const double e = p / 4.0;
        std::array<float, kInterpTaps> w{};
        double sum = 0.0;
        for (int k = 0; k < kInterpTaps; ++k) {
            w[k] = static_cast<float>(interpWeight(k - 3 - e));
            sum += w[k];
        }
        for (int k = 0; k < kInterpTaps; ++k)
            interp[p][k] = static_cast<float>(w[k] / sum);
    }

    releaseCoef = onePoleCoef(0.006f, rate);
    floorSlowCoef = {onePoleCoef(0.275f, rate), onePoleCoef(0.4f, rate)};
    holdSamples = std::max(1, static_cast<int>(0.0005f * rate));
    peakDecay = std::exp(-1.0f / (0.015f * rate));
    floorFastCoef = {onePoleCoef(0.03f, rate), onePoleCoef(0.03f, rate)};
    for (Oversampler& o : os)
        o.design(kOversampling);
    reset();
}

void OvCleanLimiter::reset() {
    for (auto& h : history)
        h.fill(0.0f);
    for (auto& line : delayLine)
        line.fill(0.0f);
    writePos = 0;
    minQueue.reset();
    smooth1.fill(0.0f);
    smooth2.fill(0.0f);
    sum1 = sum2 = 0.0;
    floorFast = floorSlow = gainDb = peakHold = 0.0f;
    holdCount = 0;
    gainLin = 1.0f;
    for (Oversampler& o : os)
        o.reset();
    for (auto& ring : clipDelay)
        ring.fill(0.0f);
    clipPos = 0;
    gainRing.fill(1.0f);
}

void OvCleanLimiter::tick(float* frame, int channels, float ceilingDb, float gainIn) {
    const int n = std::clamp(channels, 0, kMaxChannels);
    float y[kMaxChannels];
    float* const rows[kMaxChannels] = {&frame[0], n == 2 ? &frame[1] : nullptr};
    float* const yRows[kMaxChannels] = {&y[0], &y[1]};
    float gainOut;
    gainPath(rows, n, 1, ceilingDb, &gainIn, yRows, &gainOut);
    for (int c = 0; c < n; ++c) {
        std::array<float, kOversampling> diff;
        os[c].up(y[c], diff.data());
        clipDifference(diff.data(), kOversampling, 1, kOversampling);
        frame[c] = clipStep(clipDelay[c][clipPos], y[c], os[c].down(diff.data()), ceilingLin);
    }
    clipPos = (clipPos + 1) % kClipDelay;
}

ORV_SIMD_CLONES void OvCleanLimiter::tickBlock(float* const* frames, int channels, int len,
                                               float ceilingDb, const float* gainIn,
                                               float* gainOut) {
    const int n = std::clamp(channels, 0, kMaxChannels);
    float y[kMaxChannels][kBlock];
    float* const yRows[kMaxChannels] = {y[0], y[1]};
    gainPath(frames, n, len, ceilingDb, gainIn, yRows, gainOut);
    for (int c = 0; c < n; ++c) {
        // The clip path's oversampling in pieces as long as the oversampler takes at once, the
        // clip working on the oversampled samples where the decimator reads them.
        float down[kBlock];
        for (int at = 0; at < len; at += Oversampler::kBlock) {
            const int piece = std::min(len - at, Oversampler::kBlock);
            float* const rows = os[c].upRows(y[c] + at, piece);
            clipDifference(rows, piece, kOversampling, os[c].rowStride);
            os[c].downRows(piece, down + at);
        }
        // The clip path's delay in runs that end where the ring wraps.
        float* const ring = clipDelay[c].data();
        const float ceiling = ceilingLin;
        float out[kBlock];
        for (int i = 0, pos = clipPos; i < len;) {
            const int run = std::min(len - i, kClipDelay - pos);
            for (int j = 0; j < run; ++j)
                out[i + j] = clipStep(ring[pos + j], y[c][i + j], down[i + j], ceiling);
            i += run;
            pos = pos + run == kClipDelay ? 0 : pos + run;
        }
        copyRun(out, frames[c], len);
    }
    clipPos = (clipPos + len) % kClipDelay;
}

ORV_SIMD_CLONES void OvCleanLimiter::clipDifference(float* u, int count, int runs,
                                                    int stride) const {
    // Below the knee the clip passes its input: one pass that vectorises writes every sample's
    // difference as unclipped, keeps the inputs and notes any over the knee. A block with samples
    // over it (few blocks, and few samples in them) then gathers those without a branch, clips
    // them eight at a time and puts their differences back.
    const float ceiling = ceilingLin;
    const float inverseCeiling = 1.0f / ceiling;
    const float knee = kClipKnee;
    // Run r's inputs kept from input[r * kPitch], a power of two at least count apart, so that an
    // over's place in the kept inputs gives its run and its place in u with a shift and a mask.
    constexpr int kPitch = Oversampler::kBlock;
    static_assert((kPitch & (kPitch - 1)) == 0 && kOversampling <= kPitch);
    constexpr int kMost = kPitch * kOversampling;
    float input[kMost];
    int overs = 0;
    for (int r = 0; r < runs; ++r) {
        float* const run = u + r * stride;
        float* const kept = input + r * kPitch;
        for (int j = 0; j < count; ++j) {
            const float x = run[j];
            const float scaled = x * inverseCeiling;
            overs |= std::fabs(scaled) > knee ? 1 : 0;
            kept[j] = x;
            run[j] = ceiling * scaled - x;
        }
    }
    if (overs != 0) {
        clipKneeOvers<kMost>(
            knee, kClipRange,
            [&](auto&& offer) {
                for (int r = 0; r < runs; ++r)
                    for (int j = r * kPitch; j < r * kPitch + count; ++j) {
                        const float scaled = input[j] * inverseCeiling;
                        offer(scaled, j, std::fabs(scaled) > knee);
                    }
            },
            [&](int at, float v) {
                u[at / kPitch * stride + at % kPitch] = ceiling * v - input[at];
            });
    }
}

ORV_SIMD_CLONES void OvCleanLimiter::gainPath(const float* const* frames, int n, int len,
                                              float ceilingDb, const float* gainIn, float* const* y,
                                              float* gainOut) {
    if (ceilingDb != lastCeilingDb) {
        lastCeilingDb = ceilingDb;
        ceilingLin = ceilingGain(ceilingDb);
    }

    // True peak of each frame over the four phases of the sample four frames back: each
    // channel's last inputs, oldest first, then the block's. The largest magnitude starts from 0:
    // the first channel's first phase takes the place of a cleared block.
    float peak[kBlock];
    if (n == 0) std::fill(peak, peak + len, 0.0f);
    for (int c = 0; c < n; ++c) {
        float h[kInterpTaps - 1 + kBlock];
        copyRun(history[c].data() + 1, h, kInterpTaps - 1);
        copyRun(frames[c], h + kInterpTaps - 1, len);
        // Each phase's taps summed in order (from the first product rather than from 0, which
        // can change only the sign of a zero sum): over eight frames side by side, then over
        // the four phases of each frame left.
        int i = 0;
        for (; i + 8 <= len; i += 8)
            for (int p = 0; p < kPhases; ++p) {
                Float8 est = interp[p][0] * loadFloat8(h + i);
                for (int k = 1; k < kInterpTaps; ++k)
                    est += interp[p][k] * loadFloat8(h + i + k);
                const Float8 magnitude = fastmath::magnitude(est);
                const Float8 before = c == 0 && p == 0 ? Float8{} : loadFloat8(peak + i);
                storeFloat8(peak + i, before < magnitude ? magnitude : before);
            }
        // Tap k of the four phases.
        auto byTap = [&](int k) {
            return Float4{interp[0][k], interp[1][k], interp[2][k], interp[3][k]};
        };
        for (; i < len; ++i) {
            Float4 est = byTap(0) * h[i];
            for (int k = 1; k < kInterpTaps; ++k)
                est += byTap(k) * h[i + k];
            float largest = c == 0 ? 0.0f : peak[i];
            for (int p = 0; p < kPhases; ++p)
                largest = std::max(largest, std::fabs(est[p]));
            peak[i] = largest;
        }
        copyRun(h + len - 1, history[c].data(), kInterpTaps);
    }

    // Look-ahead targets 1 dB above the ceiling; the held peaks, and the floors' targets that
    // settle a sustained peak 1.05 dB below the ceiling.
    float target[kBlock], held[kBlock], sustained[kBlock];
    for (int i = 0; i < len; ++i)
        target[i] = std::min(0.0f, (ceilingDb + 1.0f) - levelDb(peak[i]));
    float heldPeak = peakHold;
    for (int i = 0; i < len; ++i)
        held[i] = heldPeak = std::max(heldPeak * peakDecay, peak[i]);
    peakHold = heldPeak;
    for (int i = 0; i < len; ++i)
        sustained[i] = std::min(0.0f, (ceilingDb - 1.0f - 0.05f) - levelDb(held[i]));

    // The gain computer frame by frame, its state in locals (stores through y or frames could
    // otherwise reach it).
    float slow = floorSlow, fast = floorFast, gain = gainDb;
    int hold = holdCount;
    const float slowFalling = floorSlowCoef[0], slowRising = floorSlowCoef[1];
    const float fastFalling = floorFastCoef[0], fastRising = floorFastCoef[1];
    const float release = releaseCoef;
    // Two boxcars smooth the gain over the look-ahead. Their running sums step along with the
    // gain, in chains of their own that overlap the gain's; the second's means follow the loop.
    // Each boxcar's values lie in a line, its window's first ahead of the block's: value i leaves
    // as value smoothLen + i comes in.
    double sums2[kBlock];
    double s1 = sum1, s2 = sum2;
    float* const line1 = smooth1.data();
    float* const line2 = smooth2.data();
    const int len1 = smoothLen1, len2 = smoothLen2;
    const double n1 = len1;
    // The window minima of the targets step along too: they do not wait for the gain.
    SlidingMinimum<kMaxLookAhead>::Run windowMinima(minQueue);
    // Frame i's gain and first boxcar; returns the first boxcar's mean.
    const auto gainStep = [&](int i) __attribute__((always_inline)) {
        const float windowMin = windowMinima.push(target[i]);
        slow += (sustained[i] - slow) * (slow > sustained[i] ? slowFalling : slowRising);
        fast += (sustained[i] - fast) * (fast > sustained[i] ? fastFalling : fastRising);

        // Instant attack, hold, then release toward the window minimum: all three worked out
        // and one picked, as the choice follows the signal and would be hard to predict.
        const float released = gain + (std::min(slow, windowMin) - gain) * release;
        const bool attack = gain >= windowMin;
        const float candidate = attack ? windowMin : (hold > 0 ? gain : released);
        hold = attack ? holdSamples : std::max(hold - 1, 0);
        gain = std::min({fast, slow, candidate});
        s1 += gain - line1[i];
        line1[len1 + i] = gain;
        return static_cast<float>(s1 / n1);
    };
    // Frame i's second boxcar, on the first's mean m1.
    const auto secondStep = [&](int i, float m1) __attribute__((always_inline)) {
        s2 += m1 - line2[i];
        line2[len2 + i] = m1;
        sums2[i] = s2;
    };
    // The second boxcar a frame behind the gain, so that a frame's path through the first
    // boxcar's mean does not hold the next frame up.
    float m1 = gainStep(0);
    for (int i = 1; i < len; ++i) {
        const float next = gainStep(i);
        secondStep(i - 1, m1);
        m1 = next;
    }
    secondStep(len - 1, m1);
    windowMinima.finish();
    floorSlow = slow;
    floorFast = fast;
    gainDb = gain;
    holdCount = hold;
    sum1 = s1;
    sum2 = s2;
    // The windows' values back to the lines' starts.
    copyRun(line1 + len, line1, len1);
    copyRun(line2 + len, line2, len2);

    // The second boxcar's means, at most 0 dB, as gains.
    const double n2 = smoothLen2;
    float smoothed[kBlock];
    for (int i = 0; i < len; ++i)
        smoothed[i] = std::min(static_cast<float>(sums2[i] / n2), 0.0f);
    dbToGainsApprox<8>(smoothed, gainOut, len);
    gainLin = gainOut[len - 1];

    // Each frame into the delay, and the one `delay` frames back out, with its gain: in runs that
    // end where either place wraps and are no longer than the delay, so that a run reads none of
    // its own frames and its reads can go before its writes.
    for (int i = 0; i < len;) {
        const int readPos = (writePos - delay + kRing) % kRing;
        const int run = std::min({len - i, kRing - writePos, kRing - readPos, delay});
        float applied[kBlock];
        for (int j = 0; j < run; ++j)
            applied[j] = gainOut[i + j] * gainRing[readPos + j];
        for (int c = 0; c < n; ++c)
            for (int j = 0; j < run; ++j)
                y[c][i + j] = delayLine[c][readPos + j] * applied[j];
        copyRun(gainIn + i, gainRing.data() + writePos, run);
        for (int c = 0; c < n; ++c)
            copyRun(frames[c] + i, delayLine[c].data() + writePos, run);
        i += run;
        writePos = (writePos + run) % kRing;
    }
}

} // namespace orv
