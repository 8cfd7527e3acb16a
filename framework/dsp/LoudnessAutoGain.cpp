#include "framework/dsp/LoudnessAutoGain.h"

namespace orv {

void LoudnessAutoGain::set(double rate, double averageSeconds) {
    // In double: for long averages at high rates the coefficient is far below float resolution
    // of 1 - exp().
    avgCoef = static_cast<float>(-std::expm1(-1.0 / (averageSeconds * rate)));
    gateRelease = static_cast<float>(std::exp(-1.0 / (kGateReleaseSeconds * rate)));
    slewPole = static_cast<float>(std::exp(-1.0 / (kSlewSeconds * rate)));
    weight = kGrWeight;
}

void LoudnessAutoGain::reset() {
    gate = 0.0f;
    diffDb = 0.0f;
    avgOut = 0.0;
    avgRef = 0.0;
    avgWeightedDb = 0.0f;
    avgWeight = 0.0f;
    makeupDb = 0.0f;
}

} // namespace orv
