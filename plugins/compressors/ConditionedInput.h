// A compressor's input conditioning for channels 0 and 1 in lanes 0 and 1 of one vector, a
// sample at a time: each lane runs the operations of ConditioningStage::process in the same
// order, so its samples and states are the channel's own stage's to the bit. Its recurrences do
// not wait for the gain: a gain loop with registers to spare runs it sample by sample in the
// shadow of its own chain of dependent operations; otherwise a pass ahead of the loop runs it.
#pragma once

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"

#include <array>
#include <cmath>

namespace orv {

class ConditionedInput {
public:
    // The states of stages[0] and, with two channels, stages[1]; all share one set of
    // coefficients.
    ConditionedInput(std::array<ConditioningStage, 2>& stages, int channels)
        : splits_{&stages[0].split, channels == 2 ? &stages[1].split : nullptr, nullptr, nullptr},
          blockers_{&stages[0].dc, channels == 2 ? &stages[1].dc : nullptr, nullptr, nullptr},
          rollOffs_{&stages[0].lp, channels == 2 ? &stages[1].lp : nullptr, nullptr, nullptr},
          rollOn_(stages[0].lpOn) {
        split_.load(splits_, stages[0].split.coef);
        dc_.load(blockers_, stages[0].dc.r);
        rollOff_.load(rollOffs_, stages[0].lp.coef);
    }
    ConditionedInput(const ConditionedInput&) = delete;
    ConditionedInput& operator=(const ConditionedInput&) = delete;
    // Writes the states back.
    ~ConditionedInput() {
        split_.store(splits_);
        dc_.store(blockers_);
        rollOff_.store(rollOffs_);
    }

    // One sample of both channels (lanes 0 and 1) with saturation gain k.
    Float4 process(Float4 x, float k) {
        const Float4 low = split_.process(x);
        Float4 y = x;
        if (std::fabs(k) >= ConditioningStage::kLinearBelow)
            y = x + lanes::rationalTanh(k * low) / k - low;
        y = dc_.process(y);
        return rollOn_ ? rollOff_.process(y) : y;
    }

private:
    lanes::Objects<OnePoleLP> splits_;
    lanes::Objects<DcBlocker> blockers_;
    lanes::Objects<OnePoleLP> rollOffs_;
    bool rollOn_;
    lanes::OnePoleLPLanes split_, rollOff_;
    lanes::DcBlockerLanes dc_;
};

} // namespace orv
