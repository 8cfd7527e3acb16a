#include "framework/dsp/WetDryTail.h"

#include "framework/dsp/FrameGather.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The interpolator, the tube stage and the decimator over n frames in one loop: at step t the
// interpolator's section k works on frame t - k, the tube stage on the frames the interpolator
// has just finished (two at a time, as tubePair(i, j) takes them) and the decimator's section k on
// frame t - kLag - k, so that the two chains' recurrences overlap instead of running pass after
// pass; the lag leaves the tube stage's divisions time to finish before the decimator needs them.
// in(i) gives frame i's input, ups[i] keeps its two 2x samples (tubePair works on them in place),
// downIn(i, v) sets the decimator's input i from them and out(i, y) takes output i. Each section
// does the operations of the passes in the same order, so the outputs and states are the same bits.
template <class In, class TubePair, class DownIn, class Out>
[[gnu::always_inline]] inline void
upTubeDown(lanes::HalfbandLanes& hb, int n, In&& in,
           std::array<lanes::HalfbandLanes::Vec8, WetDryTail::kMaxFrames>& ups, TubePair&& tubePair,
           DownIn&& downIn, Out&& out) {
    using Vec8 = lanes::HalfbandLanes::Vec8;
    using Oversampler = lanes::HalfbandLanes::Oversampler;
    constexpr int S = lanes::HalfbandLanes::kSections;
    constexpr int kLag = S + 14; // even, so that the pairs of full steps start on an odd frame
    constexpr int kDepth = kLag + S - 1; // output i leaves at step i + kDepth
    const std::array<Vec8, S> c = lanes::HalfbandLanes::coefs();
    Vec8 ux1 = hb.upAB.x1, dx1 = hb.downAB.x1;
    std::array<Vec8, S> uLast = hb.upAB.y1, uBefore = uLast;
    std::array<Vec8, S> dLast = hb.downAB.y1, dBefore = dLast;
    auto on = [n](int i) ORV_LANES_INLINE { return i >= 0 && i < n; };
    // The interpolator's and the decimator's input at step t.
    auto upInput = [&](int t) ORV_LANES_INLINE {
        return [&, t](Vec8& x) ORV_LANES_INLINE { lanes::HalfbandLanes::upInput(in(t), x); };
    };
    auto downInput = [&](int t) ORV_LANES_INLINE {
        return [&, t](Vec8& x) ORV_LANES_INLINE { downIn(t - kLag, x); };
    };
    // Step t, only the sections with a frame at it (at the ends of the run).
    auto step = [&](int t) ORV_LANES_INLINE {
        auto upLive = [&](int k) ORV_LANES_INLINE { return on(t - k); };
        Oversampler::stepSections<true>(c, ux1, uLast, uBefore, upLive, upInput(t));
        const int f = t - (S - 1);
        if (on(f)) {
            ups[f] = uLast[S - 1];
            if (f % 2 == 1)
                tubePair(f - 1, f);
            else if (f == n - 1)
                tubePair(f, f);
        }
        auto downLive = [&](int k) ORV_LANES_INLINE { return on(t - kLag - k); };
        Oversampler::stepSections<true>(c, dx1, dLast, dBefore, downLive, downInput(t));
        if (on(t - kDepth)) out(t - kDepth, lanes::HalfbandLanes::downOutput(dLast[S - 1]));
    };
    int t = 0;
    // Up to the first step with every section busy, and one more so that the pairs start even.
    for (; t <= kDepth && t < n + kDepth; ++t)
        step(t);
    if (t + 1 < n) {
        // Every section busy, two steps at a time: the first writes each section's new output
        // over its one-before-last, the second the other way round, so that no state moves.
        // odd: frame t - (S - 1), which leaves the interpolator here, ends a pair of the tube
        // stage.
        auto full = [&](int t, bool odd, std::array<Vec8, S>& ul, std::array<Vec8, S>& ub,
                        std::array<Vec8, S>& dl, std::array<Vec8, S>& db) ORV_LANES_INLINE {
            auto all = [](int) ORV_LANES_INLINE { return true; };
            Oversampler::stepSections<false>(c, ux1, ul, ub, all, upInput(t));
            const int f = t - (S - 1);
            ups[f] = ub[S - 1];
            if (odd) tubePair(f - 1, f);
            Oversampler::stepSections<false>(c, dx1, dl, db, all, downInput(t));
            out(t - kDepth, lanes::HalfbandLanes::downOutput(db[S - 1]));
        };
        for (; t + 1 < n; t += 2) {
            full(t, true, uLast, uBefore, dLast, dBefore);
            full(t + 1, false, uBefore, uLast, dBefore, dLast);
        }
    }
    for (; t < n + kDepth; ++t)
        step(t);
    hb.upAB.x1 = ux1;
    hb.upAB.y1 = uLast;
    hb.downAB.x1 = dx1;
    hb.downAB.y1 = dLast;
    if (n > 0) hb.held = lanes::HalfbandLanes::later(ups[n - 1]);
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
    auto tubePair = [&](int i, int j) ORV_LANES_INLINE {
        // Lanes 0, 1, 4, 5 of each frame: frame i's in 0, 1, 4, 5, frame j's in 2, 3, 6, 7.
        const Vec8 t =
            tube.processLanes(__builtin_shufflevector(ups[i], ups[j], 0, 1, 8, 9, 4, 5, 12, 13));
        ups[j] = __builtin_shufflevector(t, ups[j], 2, 3, 10, 11, 6, 7, 14, 15);
        ups[i] = __builtin_shufflevector(t, ups[i], 0, 1, 10, 11, 4, 5, 14, 15);
    };
    // The decimator takes each frame's earlier sample and the frame before's later one.
    const Vec heldIn = hb.held;
    const Vec8 heldPair = __builtin_shufflevector(heldIn, heldIn, 0, 1, 2, 3, 0, 1, 2, 3);
    auto downIn = [&](int i, Vec8& v) ORV_LANES_INLINE {
        v = __builtin_shufflevector(ups[i], i > 0 ? ups[i - 1] : heldPair, 0, 1, 2, 3, 12, 13, 14,
                                    15);
    };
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
        upTubeDown(hb, len, upIn, ups, tubePair, downIn, [&](int i, Vec v) ORV_LANES_INLINE {
            y[i] = dc5.process(v);
            lows[i] = split.process(y[i]);
        });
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
        upTubeDown(hb, len, upIn, ups, tubePair, downIn,
                   [&](int i, Vec v) ORV_LANES_INLINE { y[i] = dc5.process(v); });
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
