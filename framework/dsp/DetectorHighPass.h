#pragma once

#include "framework/dsp/OnePoleLP.h"

#include <array>

namespace orv {

// Two first-order high-passes in series (12 dB per octave) for a compressor's detector: each
// section is its input minus a trapezoidal one-pole low-pass at the same cut-off.
struct DetectorHighPass {
    OnePoleLP first;
    OnePoleLP second;

    // The cut-off is held at or above 1 Hz (and by OnePoleLP at or below 0.49 * rate).
    void set(double fc, double rate) {
        const double f = fc < 1.0 ? 1.0 : fc;
        first.set(f, rate);
        second.set(f, rate);
    }

    float process(float x) {
        const float a = x - first.process(x);
        return a - second.process(a);
    }

    void reset() {
        first.reset();
        second.reset();
    }
};

// The detector high-passes of two channels, switched by a table position: a cut-off of 0 is off
// and leaves the detector unfiltered. The filters are designed only when the position changes;
// their states advance only while they are on.
struct SwitchedDetectorHighPass {
    std::array<DetectorHighPass, 2> channel;
    bool on = false;
    int position = -1; // -1: none chosen yet

    void select(int newPosition, float fc, double rate) {
        if (newPosition == position) return;
        position = newPosition;
        on = fc > 0.0f;
        if (on)
            for (DetectorHighPass& hp : channel)
                hp.set(fc, rate);
    }

    float process(int c, float x) { return on ? channel[c].process(x) : x; }

    void reset() {
        for (DetectorHighPass& hp : channel)
            hp.reset();
    }
};

} // namespace orv
