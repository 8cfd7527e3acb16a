/*
 * Sets the two sections' coefficients and, separately, clears their running state.
 */
#include "framework/dsp/KWeightingFilter.h"

namespace orv {

void KWeightingFilter::design(double rate) {
    shelf_.designMatched(kShelfPrototype, rate, kShelfMatchHz);
    highPass_.designMatched(kHighPassPrototype, rate, kHighPassMatchHz);
}

// Leaves the coefficients alone, so design() need not follow.
void KWeightingFilter::reset() {
    state_[0][0] = state_[0][1] = 0.0;
    state_[1][0] = state_[1][1] = 0.0;
}

} // namespace orv
