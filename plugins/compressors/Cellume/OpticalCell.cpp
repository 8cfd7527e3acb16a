/*
 * Derives the cell's lamp poles and stage coefficients from the sample rate and clears its state;
 * set() ends in reset(), and keeps the rate because step() works out the slow release per sample.
 */
#include "plugins/compressors/Cellume/OpticalCell.h"

#include "framework/dsp/DynamicsMath.h"

#include <cmath>

namespace orv {

void OpticalCell::set(float sampleRate) {
    rate = sampleRate;
    lampRise = static_cast<float>(std::exp(-1.0 / (0.004 * sampleRate)));
    lampFall = static_cast<float>(std::exp(-1.0 / (0.012 * sampleRate)));
    fastAttack = onePoleCoef(0.03, sampleRate);
    fastRelease = onePoleCoef(0.045, sampleRate);
    slowAttack = onePoleCoef(0.04, sampleRate);
    memoryCharge = onePoleCoef(2.5, sampleRate);
    memoryDischarge = onePoleCoef(8.0, sampleRate);
    reset();
}

void OpticalCell::reset() {
    lamp = fast = slow = memory = 0.0f;
    gain = 1.0f;
}

} // namespace orv
