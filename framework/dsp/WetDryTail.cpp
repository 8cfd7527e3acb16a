#include "framework/dsp/WetDryTail.h"

#include "framework/dsp/Lanes.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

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
    // Lanes 0 and 1: the wet paths of channels 0 and 1; lanes 2 and 3: their dry paths. A mono
    // stream leaves lanes 1 and 3 without objects.
    const bool stereo = channels > 1;
    auto pick = [stereo](auto* left, auto* right) {
        return std::array{left, stereo ? right : nullptr};
    };
    // Bypassed, the wet lanes run without objects: their states hold.
    auto objects = [bypassed](auto wetPath, auto dryPath) {
        if (bypassed) wetPath = {};
        return std::array{wetPath[0], wetPath[1], dryPath[0], dryPath[1]};
    };
    auto dryOnly = []<class T>(std::array<T*, 2> dryPath) {
        return Objects<T>{nullptr, nullptr, dryPath[0], dryPath[1]};
    };
    const auto halfbands =
        objects(pick(&halfband[0], &halfband[1]), pick(&dry[0].halfband, &dry[1].halfband));
    const auto blockers5 = objects(pick(&dc[0], &dc[1]), pick(&dry[0].dc, &dry[1].dc));
    const auto blockers7 =
        objects(pick(&cond[0].dc, &cond[1].dc), pick(&dry[0].post.dc, &dry[1].post.dc));
    const auto rollOffs =
        objects(pick(&cond[0].lp, &cond[1].lp), pick(&dry[0].post.lp, &dry[1].post.lp));
    const Objects<OnePoleLP> splits =
        objects(pick(&cond[0].split, &cond[1].split), std::array<OnePoleLP*, 2>{});
    const bool preOn = config.input.on;
    // The input conditioning on the wet lanes too, when the tail runs it.
    const bool preWet = preOn && config.inputBeforeTube;
    const auto preBlockers =
        preWet ? objects(pick(&input[0].dc, &input[1].dc), pick(&dry[0].pre.dc, &dry[1].pre.dc))
               : dryOnly(pick(&dry[0].pre.dc, &dry[1].pre.dc));
    const auto preRollOffs =
        preWet ? objects(pick(&input[0].lp, &input[1].lp), pick(&dry[0].pre.lp, &dry[1].pre.lp))
               : dryOnly(pick(&dry[0].pre.lp, &dry[1].pre.lp));
    const Objects<OnePoleLP> preSplits =
        objects(pick(&input[0].split, &input[1].split), std::array<OnePoleLP*, 2>{});
    const Mask preLanes = preWet ? Mask{-1, -1, -1, -1} : Mask{0, 0, -1, -1};
    const bool preRollOn = preOn && input[0].lpOn;
    const bool postOn = config.output.on;
    const bool saturating = condGains || std::fabs(condGain) >= ConditioningStage::kLinearBelow;
    const bool saturate = postOn && saturating;
    const bool rollOn = postOn && cond[0].lpOn;

    HalfbandLanes hb;
    DcBlockerLanes dc5, dc7{}, dcPre{};
    OnePoleLPLanes split{}, rollOff{}, lpPre{}, splitPre{};
    hb.load(halfbands);
    dc5.load(blockers5, dc[0].r);
    if (postOn) {
        dc7.load(blockers7, cond[0].dc.r);
        split.load(splits, cond[0].split.coef);
        rollOff.load(rollOffs, cond[0].lp.coef);
    }
    if (preOn) {
        dcPre.load(preBlockers, input[0].dc.r);
        lpPre.load(preRollOffs, input[0].lp.coef);
    }
    if (preWet) splitPre.load(preSplits, input[0].split.coef);

    // A conditioning stage's low-band saturation on the wet lanes: x + RationalTanh(k low) / k -
    // low, with the call's gain or each sample's; a sample whose gain is below the linear limit
    // keeps its value. Two samples at a time, their wet lanes in one vector.
    std::array<Vec, kMaxFrames> a, b;
    auto saturateWet = [&] {
        auto gainOf = [&](int i) { return condGains ? condGains[i] : condGain; };
        auto saturates = [&](int i) {
            return std::fabs(gainOf(i)) >= ConditioningStage::kLinearBelow ? -1 : 0;
        };
        for (int i = 0; i < len; i += 2) {
            const int j = i + 1 < len ? i + 1 : i;
            const Vec x = __builtin_shufflevector(a[i], a[j], 0, 1, 4, 5);
            const Vec low = __builtin_shufflevector(b[i], b[j], 0, 1, 4, 5);
            const Vec k = {gainOf(i), gainOf(i), gainOf(j), gainOf(j)};
            const Mask on = {saturates(i), saturates(i), saturates(j), saturates(j)};
            const Vec y = select(on, x + rationalTanh(k * low) / k - low, x);
            a[j] = __builtin_shufflevector(y, a[j], 2, 3, 6, 7);
            a[i] = __builtin_shufflevector(y, a[i], 0, 1, 6, 7);
        }
    };

    // Stage by stage over the span: each loop carries only its own short recurrences, so the
    // processor overlaps consecutive samples.
    // The inputs into the lanes, four frames at a time (a 4 x 4 transpose).
    const Vec zero = splat(0.0f);
    int i4 = 0;
    for (; i4 + 4 <= len; i4 += 4) {
        const Vec w0 = loadFloat4(wet[0] + i4), d0 = loadFloat4(dryIn[0] + i4);
        const Vec w1 = stereo ? loadFloat4(wet[1] + i4) : zero;
        const Vec d1 = stereo ? loadFloat4(dryIn[1] + i4) : zero;
        const Vec wLo = __builtin_shufflevector(w0, w1, 0, 4, 1, 5);
        const Vec wHi = __builtin_shufflevector(w0, w1, 2, 6, 3, 7);
        const Vec dLo = __builtin_shufflevector(d0, d1, 0, 4, 1, 5);
        const Vec dHi = __builtin_shufflevector(d0, d1, 2, 6, 3, 7);
        a[i4] = __builtin_shufflevector(wLo, dLo, 0, 1, 4, 5);
        a[i4 + 1] = __builtin_shufflevector(wLo, dLo, 2, 3, 6, 7);
        a[i4 + 2] = __builtin_shufflevector(wHi, dHi, 0, 1, 4, 5);
        a[i4 + 3] = __builtin_shufflevector(wHi, dHi, 2, 3, 6, 7);
    }
    for (int i = i4; i < len; ++i)
        a[i] = Vec{wet[0][i], stereo ? wet[1][i] : 0.0f, dryIn[0][i], stereo ? dryIn[1][i] : 0.0f};
    if (preWet) {
        for (int i = 0; i < len; ++i)
            b[i] = splitPre.process(a[i]);
        if (saturating) saturateWet();
    }
    if (preOn)
        for (int i = 0; i < len; ++i)
            a[i] = select(preLanes, dcPre.process(a[i]), a[i]);
    if (preRollOn)
        for (int i = 0; i < len; ++i)
            a[i] = select(preLanes, lpPre.process(a[i]), a[i]);
    hb.upBlock(a.data(), a.data(), b.data(), len);
    // The tube stage on the wet lanes of both 2x samples at once (the dry lanes pass).
    for (int i = 0; i < len; ++i) {
        const Vec wetPair = lanes::tube(tube, __builtin_shufflevector(a[i], b[i], 0, 1, 4, 5));
        a[i] = __builtin_shufflevector(wetPair, a[i], 0, 1, 6, 7);
        b[i] = __builtin_shufflevector(wetPair, b[i], 2, 3, 6, 7);
    }
    // Stages with short recurrences of their own share a loop, so that their chains overlap.
    hb.downBlock(a.data(), b.data(), a.data(), len);
    if (postOn)
        for (int i = 0; i < len; ++i) {
            a[i] = dc5.process(a[i]);
            b[i] = split.process(a[i]);
        }
    else
        for (int i = 0; i < len; ++i)
            a[i] = dc5.process(a[i]);
    if (postOn) {
        if (saturate) saturateWet();
        if (rollOn)
            for (int i = 0; i < len; ++i)
                a[i] = rollOff.process(dc7.process(a[i]));
        else
            for (int i = 0; i < len; ++i)
                a[i] = dc7.process(a[i]);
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
            const Vec lo01 = __builtin_shufflevector(a[i], a[i + 1], 0, 4, 1, 5);
            const Vec hi01 = __builtin_shufflevector(a[i], a[i + 1], 2, 6, 3, 7);
            const Vec lo23 = __builtin_shufflevector(a[i + 2], a[i + 3], 0, 4, 1, 5);
            const Vec hi23 = __builtin_shufflevector(a[i + 2], a[i + 3], 2, 6, 3, 7);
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
                out[c][j] = (a[j][c] - a[j][2 + c]) * mix[j] + a[j][2 + c];
    }

    hb.store(halfbands);
    dc5.store(blockers5);
    if (postOn) {
        dc7.store(blockers7);
        split.store(splits);
        rollOff.store(rollOffs);
    }
    if (preOn) {
        dcPre.store(preBlockers);
        lpPre.store(preRollOffs);
    }
    if (preWet) splitPre.store(preSplits);
}

} // namespace orv
