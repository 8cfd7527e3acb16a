#pragma once

#include "framework/dsp/Biquad.h"

namespace orv {

// Loudness weighting for level matching: a +4 dB high shelf above about 1.9 kHz followed by a
// second-order 38 Hz high-pass (Q 0.5), both matched from their analog prototypes at the rate the
// filter runs at. Each section runs in double; the shelf's output is rounded to float on its way
// into the high-pass.
class KWeightingFilter {
public:
    static constexpr Analog2 kShelfPrototype{1.5848931924611136, 21013.05673349919,
                                             140441404.36079165, 1.0,
                                             16691.264261281587, 140441404.36079165};
    static constexpr double kShelfMatchHz = 1681.0;
    static constexpr Analog2 kHighPassPrototype{
        1.0, 0.0, 0.0, 1.0, 477.5220833456485, 57006.835020692124};
    static constexpr double kHighPassMatchHz = 38.0;

    void design(double rate);
    void reset();

    float process(float x) {
        const float shelved = shelf_.process(x, state_[0][0], state_[0][1]);
        return highPass_.process(shelved, state_[1][0], state_[1][1]);
    }

    const Biquad& shelf() const { return shelf_; }
    const Biquad& highPass() const { return highPass_; }

private:
    Biquad shelf_;
    Biquad highPass_;
    double state_[2][2] = {};
};

} // namespace orv
