#include "framework/dsp/WetDryTail.h"

#include "framework/dsp/FrameGather.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// HalfbandLanes::downRunFrom (through HalfbandOversampler2x::runSkewed) with the work the caller
// does on each output in the same loop: n decimator calls, in(i, v) setting call i's input,
// out(i, y) taking output i; lastS1 is the last call's s1. Skewed like it (at step t section k
// works on call t - k) with the same operations, so the outputs and states are the same bits, but
// each section's one-before-last output, an addend two steps later and off the sections' chains, is
// kept in memory: the chains' own states and those of the stages out() runs keep the registers, so
// that their recurrences overlap. A copy of the shared run's steps: the shared run with these
// memory steps as an option made the compressors' engines 1.5-4 % slower.
template <class In, class Out>
[[gnu::always_inline]] inline void decimateBeside(lanes::HalfbandLanes& hb, int n, In&& in,
                                                  Out&& out, lanes::Vec lastS1) {
    using Vec8 = lanes::HalfbandLanes::Vec8;
    constexpr int S = lanes::HalfbandLanes::kSections;
    const std::array<Vec8, S> c = lanes::HalfbandLanes::coefs();
    Vec8 x1 = hb.downAB.x1;
    std::array<Vec8, S> last = hb.downAB.y1, before = last;
    // Sections lo to hi at step t.
    auto step = [&](int t, int lo, int hi) ORV_LANES_INLINE {
#pragma GCC unroll 8
        for (int k = S - 1; k >= 1; --k)
            if (k >= lo && k <= hi) {
                const Vec8 v = c[k] * (last[k - 1] - last[k]) + before[k - 1];
                before[k] = last[k];
                last[k] = v;
            }
        if (lo == 0) {
            Vec8 x;
            in(t, x);
            const Vec8 v = c[0] * (x - last[0]) + x1;
            x1 = x;
            before[0] = last[0];
            last[0] = v;
        }
        asm("" : "+m"(before)); // in memory from here on
        if (hi == S - 1) out(t - (S - 1), lanes::HalfbandLanes::downOutput(last[S - 1]));
    };
    int t = 0;
    for (; t < std::min(S - 1, n + S - 1); ++t)
        step(t, std::max(0, t - n + 1), t);
    for (; t < n; ++t)
        step(t, 0, S - 1);
    for (; t < n + S - 1; ++t)
        step(t, std::max(0, t - n + 1), std::min(S - 1, t));
    hb.downAB.x1 = x1;
    hb.downAB.y1 = last;
    if (n > 0) hb.held = lastS1;
}

} // namespace

void WetDryTail::prepare(const Config& c, double rate) {
    config = c;
    tube = {c.tube.drive, c.tube.bias, c.tube.rtBias, c.tube.norm};
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        if (c.input.on) input[ch].set(c.input.splitHz, c.input.rollOffHz, rate);
        if (c.output.on) cond[ch].set(c.output.splitHz, c.output.rollOffHz, rate);
        dc[ch].set(5.0f, static_cast<float>(rate));
        dry[ch].prepare(input[ch], c.input.on, cond[ch], c.output.on, rate);
    }
    reset();
}

void WetDryTail::reset() {
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        input[ch].reset();
        cond[ch].reset();
        halfband[ch].reset();
        dc[ch].reset();
        dry[ch].reset();
    }
    // Zero states, the objects' coefficients.
    state = {};
    state.dc5.r = dc[0].r;
    state.dc7.r = cond[0].dc.r;
    state.split.coef = cond[0].split.coef;
    state.rollOff.coef = cond[0].lp.coef;
    state.dcPre.r = input[0].dc.r;
    state.lpPre.coef = input[0].lp.coef;
    state.splitPre.coef = input[0].split.coef;
}

void WetDryTail::setAnalog(float analog) {
    tube.set(config.tube.drive, config.tube.analogFactor, analog);
}

void WetDryTail::process(const float* const* wet, const float* const* dryIn, const float* mix,
                         float* const* out, int channels, int frames, float condGain) {
    run(wet, dryIn, mix, out, channels, frames, condGain, nullptr);
}

void WetDryTail::process(const float* const* wet, const float* const* dryIn, const float* mix,
                         float* const* out, int channels, int frames, const float* condGains) {
    run(wet, dryIn, mix, out, channels, frames, 0.0f, condGains);
}

void WetDryTail::process(const float* const* wet, const float* const* dryIn, const float* mix,
                         float* const* out, int channels, int frames, const float* condGains,
                         const std::uint8_t* bypass) {
    if (!bypass) {
        run(wet, dryIn, mix, out, channels, frames, 0.0f, condGains);
        return;
    }
    // Runs of equal flags, each through the lanes, the bypassed ones with the wet path held.
    const int len = std::min(frames, kMaxFrames);
    const int n = channels > 1 ? 2 : 1;
    for (int start = 0; start < len;) {
        const bool off = bypass[start] != 0;
        int end = start + 1;
        while (end < len && (bypass[end] != 0) == off)
            ++end;
        std::array<const float*, kMaxChannels> w{}, d{};
        std::array<float*, kMaxChannels> o{};
        for (int c = 0; c < n; ++c) {
            w[c] = wet[c] + start;
            d[c] = dryIn[c] + start;
            o[c] = out[c] + start;
        }
        run(w.data(), d.data(), mix + start, o.data(), channels, end - start, 0.0f,
            condGains + start, off);
        start = end;
    }
}

// On processors with 256-bit vectors the half-band pair's two chains share one register.
ORV_SIMD_CLONES void WetDryTail::run(const float* const* wet, const float* const* dryIn,
                                     const float* mix, float* const* out, int channels, int frames,
                                     float condGain, const float* condGains, bool bypassed) {
    using namespace lanes;
    const int len = std::min(frames, kMaxFrames);
    // A mono stream leaves lanes 1 and 3 without a path. Bypassed, the wet lanes run without
    // theirs: their states hold.
    const bool stereo = channels > 1;
    const int wetOn = bypassed ? 0 : -1, rightOn = stereo ? -1 : 0;
    const Mask paths{wetOn, wetOn & rightOn, -1, rightOn};
    const Mask wetPaths = paths & Mask{-1, -1, 0, 0};
    const bool preOn = config.input.on;
    // The input conditioning on the wet lanes too, when the tail runs it.
    const bool preWet = preOn && config.inputBeforeTube;
    const Mask preLanes = preWet ? Mask{-1, -1, -1, -1} : Mask{0, 0, -1, -1};
    const bool preRollOn = preOn && input[0].lpOn;
    const bool postOn = config.output.on;
    const bool saturating = condGains || std::fabs(condGain) >= ConditioningStage::kLinearBelow;
    const bool saturate = postOn && saturating;
    const bool rollOn = postOn && cond[0].lpOn;

    // The copies of the states the call runs (in registers); `state` keeps the states as the call
    // found them until its end (the host's buffers never hold the tail's states).
    HalfbandLanes hb = state.halfband;
    DcBlockerLanes dc5 = state.dc5, dc7 = state.dc7, dcPre = state.dcPre;
    OnePoleLPLanes split = state.split, rollOff = state.rollOff, lpPre = state.lpPre,
                   splitPre = state.splitPre;

    // A conditioning stage's low-band saturation on the wet lanes of frames i and j, their wet
    // lanes in one vector: x + RationalTanh(k low) / k - low, with the call's gain or each
    // frame's; a frame whose gain is below the linear limit keeps its value. j may be i.
    const Vec callGain = splat(condGain);
    const Mask callSaturates = splat(std::fabs(condGain)) >= ConditioningStage::kLinearBelow;
    auto saturateWet = [&](int i, int j, Vec& xi, Vec& xj, Vec li, Vec lj) ORV_LANES_INLINE {
        Vec k = callGain;
        Mask on = callSaturates;
        if (condGains) {
            k = Vec{condGains[i], condGains[i], condGains[j], condGains[j]};
            const Vec magnitude = select(k < 0.0f, -k, k);
            on = magnitude >= ConditioningStage::kLinearBelow;
        }
        const Vec x = __builtin_shufflevector(xi, xj, 0, 1, 4, 5);
        const Vec low = __builtin_shufflevector(li, lj, 0, 1, 4, 5);
        const Vec r = select(on, x + rationalTanh(k * low) / k - low, x);
        xj = __builtin_shufflevector(r, xj, 2, 3, 6, 7);
        xi = __builtin_shufflevector(r, xi, 0, 1, 6, 7);
    };

    // The inputs into the lanes, four frames at a time (a 4 x 4 transpose).
    std::array<Vec, kMaxFrames> in;
    gatherFrames(wet[0], stereo ? wet[1] : nullptr, dryIn[0], stereo ? dryIn[1] : nullptr, len,
                 in.data());

    // Passes over the frames. The first runs the input conditioning and the interpolator (its
    // sections skewed over the frames) in one loop, so that their recurrences run beside each
    // other instead of one after another; the input conditioning's saturation, a long chain of
    // operations per frame, works two frames ahead of the interpolator. The tube stage, whose
    // frames do not wait on each other, follows in a pass of its own, so that the interpolator's
    // states keep their registers. The next pass runs the decimator and the 5 Hz blocker, and
    // while the output conditioning saturates, its split too; the last the split otherwise, the
    // saturation several frames at a time, and then the conditioning's blocker and roll-off,
    // whose recurrences run beside the saturation of the frames ahead. Each frame passes the stages
    // in their order with the same operations, so the output is the same bits as stage by stage.
    std::array<Vec, kMaxFrames>& y = in; // each frame's output over its input
    // The input conditioning of frames i and i + 1 (if any), in place; saturated two at a time.
    auto front = [&](int i) ORV_LANES_INLINE {
        const int j = i + 1 < len ? i + 1 : i;
        Vec xi = in[i], xj = in[j];
        if (preWet) {
            const Vec li = splitPre.process(xi);
            const Vec lj = j != i ? splitPre.process(xj) : li;
            if (saturating) saturateWet(i, j, xi, xj, li, lj);
        }
        auto linear = [&](Vec x) ORV_LANES_INLINE {
            if (preOn) x = select(preLanes, dcPre.process(x), x);
            if (preRollOn) x = select(preLanes, lpPre.process(x), x);
            return x;
        };
        in[i] = linear(xi);
        if (j != i) in[j] = linear(xj);
    };
    // Frames 2m and 2m + 1 are conditioned before the interpolator takes frame 2m - 2.
    if (preOn && len > 0) front(0);
    auto upIn = [&](int i) ORV_LANES_INLINE {
        if (preOn && i % 2 == 0 && i + 2 < len) front(i + 2);
        return in[i];
    };
    // The interpolator alone, so that its states stay in registers, each frame's two 2x samples
    // in one eight-lane value (earlier in lanes 0-3, later in 4-7); then the tube stage on the
    // wet lanes of two frames at a time (the dry lanes pass), gathered into one vector and put
    // back.
    using Vec8 = HalfbandLanes::Vec8;
    std::array<Vec8, kMaxFrames> ups;
    hb.upRunPairs(len, upIn, [&](int i, const Vec8& v) ORV_LANES_INLINE { ups[i] = v; });
    for (int i = 0; i < len; i += 2) {
        const int j = i + 1 < len ? i + 1 : i;
        // Lanes 0, 1, 4, 5 of each frame: frame i's in 0, 1, 4, 5, frame j's in 2, 3, 6, 7.
        const Vec8 t =
            tube.processLanes(__builtin_shufflevector(ups[i], ups[j], 0, 1, 8, 9, 4, 5, 12, 13));
        ups[j] = __builtin_shufflevector(t, ups[j], 2, 3, 10, 11, 6, 7, 14, 15);
        ups[i] = __builtin_shufflevector(t, ups[i], 0, 1, 10, 11, 4, 5, 14, 15);
    }
    // The decimator takes each frame's earlier sample and the frame before's later one.
    const Vec heldIn = hb.held;
    const Vec8 heldPair = __builtin_shufflevector(heldIn, heldIn, 0, 1, 2, 3, 0, 1, 2, 3);
    auto downIn = [&](int i, Vec8& v) ORV_LANES_INLINE {
        v = __builtin_shufflevector(ups[i], i > 0 ? ups[i - 1] : heldPair, 0, 1, 2, 3, 12, 13, 14,
                                    15);
    };
    const Vec lastS1 = len > 0 ? HalfbandLanes::later(ups[len - 1]) : heldIn;
    auto post = [&](int i) ORV_LANES_INLINE {
        Vec x = dc7.process(y[i]);
        if (rollOn) x = rollOff.process(x);
        y[i] = x;
    };
    if (saturate) {
        // The 5 Hz blocker and the output conditioning's split in the decimator's loop, so that
        // the split's recurrence, the longest, runs beside the sections'; then the saturation and
        // the conditioning's blocker and roll-off.
        std::array<Vec, kMaxFrames> lows;
        decimateBeside(
            hb, len, downIn,
            [&](int i, Vec v) ORV_LANES_INLINE {
                y[i] = dc5.process(v);
                lows[i] = split.process(y[i]);
            },
            lastS1);
        // The saturation four frames at a time, their wet lanes in one eight-lane vector (the
        // divider takes as long for eight lanes as for four), then their blocker and roll-off.
        auto wetOf4 = [&](const Vec* v) ORV_LANES_INLINE {
            const Vec lo = __builtin_shufflevector(v[0], v[1], 0, 1, 4, 5);
            const Vec hi = __builtin_shufflevector(v[2], v[3], 0, 1, 4, 5);
            return Vec8(__builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7));
        };
        int i = 0;
        for (; i + 4 <= len; i += 4) {
            Vec8 k = Vec8{} + condGain;
            fastmath::Int8 on = fastmath::Int8{} + callSaturates[0];
            if (condGains) {
                const float* g = condGains + i;
                k = Vec8{g[0], g[0], g[1], g[1], g[2], g[2], g[3], g[3]};
                const Vec8 magnitude = k < 0.0f ? -k : k;
                on = magnitude >= ConditioningStage::kLinearBelow;
            }
            const Vec8 x = wetOf4(&y[i]), low = wetOf4(&lows[i]);
            Vec8 u = fastmath::greaterOr(Vec8{} - 3.0f, fastmath::lessOr(Vec8{} + 3.0f, k * low));
            const Vec8 u2 = u * u;
            u = u * (27.0f + u2) / (27.0f + 9.0f * u2);
            const Vec8 r = on ? x + u / k - low : x;
            const Vec rLo = __builtin_shufflevector(r, r, 0, 1, 2, 3);
            const Vec rHi = __builtin_shufflevector(r, r, 4, 5, 6, 7);
            y[i] = __builtin_shufflevector(rLo, y[i], 0, 1, 6, 7);
            y[i + 1] = __builtin_shufflevector(rLo, y[i + 1], 2, 3, 6, 7);
            y[i + 2] = __builtin_shufflevector(rHi, y[i + 2], 0, 1, 6, 7);
            y[i + 3] = __builtin_shufflevector(rHi, y[i + 3], 2, 3, 6, 7);
            for (int f = 0; f < 4; ++f)
                post(i + f);
        }
        for (; i < len; i += 2) {
            const int j = i + 1 < len ? i + 1 : i;
            saturateWet(i, j, y[i], y[j], lows[i], lows[j]);
            post(i);
            if (j != i) post(j);
        }
    } else {
        hb.downRunFrom(
            len, downIn, [&](int i, Vec v) ORV_LANES_INLINE { y[i] = dc5.process(v); }, lastS1);
        if (postOn)
            for (int i = 0; i < len; ++i) {
                split.process(y[i]);
                post(i);
            }
    }

    const int n = stereo ? 2 : 1;
    if (bypassed) // the wet sample as it came, against the raw dry one
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < len; ++i)
                out[c][i] = (wet[c][i] - dryIn[c][i]) * mix[i] + dryIn[c][i];
    else {
        // Four frames at a time, the lanes back into the channels (a 4 x 4 transpose).
        int i = 0;
        for (; i + 4 <= len; i += 4) {
            const Vec lo01 = __builtin_shufflevector(y[i], y[i + 1], 0, 4, 1, 5);
            const Vec hi01 = __builtin_shufflevector(y[i], y[i + 1], 2, 6, 3, 7);
            const Vec lo23 = __builtin_shufflevector(y[i + 2], y[i + 3], 0, 4, 1, 5);
            const Vec hi23 = __builtin_shufflevector(y[i + 2], y[i + 3], 2, 6, 3, 7);
            const Vec m = loadFloat4(mix + i);
            const Vec w0 = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
            const Vec d0 = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
            storeFloat4(out[0] + i, (w0 - d0) * m + d0);
            if (stereo) {
                const Vec w1 = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
                const Vec d1 = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
                storeFloat4(out[1] + i, (w1 - d1) * m + d1);
            }
        }
        for (int c = 0; c < n; ++c)
            for (int j = i; j < len; ++j)
                out[c][j] = (y[j][c] - y[j][2 + c]) * mix[j] + y[j][2 + c];
    }

    // A lane without a path keeps the state the call found: the held wet paths' while bypassed,
    // zero otherwise.
    hb.keep(paths, state.halfband);
    dc5.keep(paths, state.dc5);
    state.halfband = hb;
    state.dc5 = dc5;
    if (postOn) {
        dc7.keep(paths, state.dc7);
        split.keep(wetPaths, state.split);
        rollOff.keep(paths, state.rollOff);
        state.dc7 = dc7;
        state.split = split;
        state.rollOff = rollOff;
    }
    if (preOn) {
        dcPre.keep(paths & preLanes, state.dcPre);
        lpPre.keep(paths & preLanes, state.lpPre);
        state.dcPre = dcPre;
        state.lpPre = lpPre;
    }
    if (preWet) {
        splitPre.keep(wetPaths, state.splitPre);
        state.splitPre = splitPre;
    }
}

} // namespace orv
