// A compressor's input conditioning over one chunk, stage by stage: the low-band splits of both
// channels side by side in two lanes, the low-band saturation (no state) four samples of a
// channel at a time, then the DC blockers and roll-offs of both channels in two lanes. Every lane
// runs the operations of ConditioningStage::process in the same order, so the samples and states
// are the ones a sample-by-sample call gives, to the bit.
#pragma once

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"

#include <array>
#include <cmath>

namespace orv {

// Runs stages[c] over x[c][0..len) in place for channels c < channels (1 or 2), with saturation
// gain k[i] for sample i. `low` is scratch of at least len floats per channel.
template <std::size_t N>
void conditionInput(std::array<ConditioningStage, 2>& stages, std::array<float, N>* x,
                    std::array<float, N>* low, const float* k, int channels, int len) {
    const bool stereo = channels == 2;
    const lanes::Objects<OnePoleLP> splits{&stages[0].split, stereo ? &stages[1].split : nullptr,
                                           nullptr, nullptr};
    const lanes::Objects<DcBlocker> blockers{&stages[0].dc, stereo ? &stages[1].dc : nullptr,
                                             nullptr, nullptr};
    const lanes::Objects<OnePoleLP> rollOffs{&stages[0].lp, stereo ? &stages[1].lp : nullptr,
                                             nullptr, nullptr};
    auto pair = [&](const std::array<float, N>* v, int i) {
        return Float4{v[0][i], stereo ? v[1][i] : 0.0f, 0.0f, 0.0f};
    };

    lanes::OnePoleLPLanes split;
    split.load(splits, stages[0].split.coef);
    for (int i = 0; i < len; ++i) {
        const Float4 l = split.process(pair(x, i));
        low[0][i] = l[0];
        if (stereo) low[1][i] = l[1];
    }
    split.store(splits);

    // x + RationalTanh(k low) / k - low where |k| reaches the linear limit; x elsewhere.
    for (int c = 0; c < channels; ++c) {
        int i = 0;
        for (; i + 4 <= len; i += 4) {
            const Float4 v = loadFloat4(&x[c][i]), lo = loadFloat4(&low[c][i]);
            const Float4 g = loadFloat4(&k[i]);
            const Float4 magnitude = fastmath::fromBits(fastmath::bitsOf(g) & 0x7fffffffu);
            const lanes::Mask on = magnitude >= ConditioningStage::kLinearBelow;
            storeFloat4(&x[c][i], lanes::select(on, v + lanes::rationalTanh(g * lo) / g - lo, v));
        }
        for (; i < len; ++i)
            if (std::fabs(k[i]) >= ConditioningStage::kLinearBelow)
                x[c][i] = x[c][i] + RationalTanh(k[i] * low[c][i]) / k[i] - low[c][i];
    }

    lanes::DcBlockerLanes dc;
    dc.load(blockers, stages[0].dc.r);
    if (stages[0].lpOn) {
        lanes::OnePoleLPLanes rollOff;
        rollOff.load(rollOffs, stages[0].lp.coef);
        for (int i = 0; i < len; ++i) {
            const Float4 y = rollOff.process(dc.process(pair(x, i)));
            x[0][i] = y[0];
            if (stereo) x[1][i] = y[1];
        }
        rollOff.store(rollOffs);
    } else {
        for (int i = 0; i < len; ++i) {
            const Float4 y = dc.process(pair(x, i));
            x[0][i] = y[0];
            if (stereo) x[1][i] = y[1];
        }
    }
    dc.store(blockers);
}

} // namespace orv
