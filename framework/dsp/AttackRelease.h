// A gain state in dB following its target with separate attack and release coefficients: attack
// while the target asks for more reduction than the state holds, release otherwise.
#pragma once

#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"

#include <algorithm>

namespace orv {

struct AttackRelease {
    // Shortest time constant, seconds; shorter settings are held here.
    static constexpr float kMinSeconds = 0.000001f;
    // A release time is the time in which the reduction (in dB) falls to a tenth: 2.3 time
    // constants.
    static constexpr float kReleaseTimeConstants = 2.3f;

    float attack = 0.0f; // per-sample coefficients
    float release = 0.0f;

    // `attackSeconds` is the attack's time constant, `releaseSeconds` the release's fall to a
    // tenth.
    void set(float attackSeconds, float releaseSeconds, double rate) {
        attack = onePoleCoef(std::max(attackSeconds, kMinSeconds), rate);
        release = onePoleCoef(std::max(releaseSeconds / kReleaseTimeConstants, kMinSeconds), rate);
    }

    // The state after one sample toward `target`.
    float step(float state, float target) const {
        return state + (target - state) * (state > target ? attack : release);
    }
    // step() on every lane, with the same operations.
    Float4 step(Float4 state, Float4 target) const {
        const Float4 a = {attack, attack, attack, attack};
        const Float4 r = {release, release, release, release};
        return state + (target - state) * (state > target ? a : r);
    }
};

} // namespace orv
