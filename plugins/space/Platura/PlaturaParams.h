// The parameter record the plate reverb's unit fills once per render call.
#pragma once

namespace orv {

// Live parameter values; the engine clamps every field itself.
struct PlaturaParams {
    float preDelayMs = 20.0f; // resolved from the free time or the synced note
    float decay = 2.2f;       // s
    float damp = 40.0f;       // percent
    float lowCut = 120.0f;    // Hz
    float highCut = 9000.0f;  // Hz
    float width = 100.0f;     // percent
    float mix = 30.0f;        // percent
    float output = 0.0f;      // dB
    float autoGain = 0.0f;    // on at 0.5 and above
    float mod = 50.0f;        // percent
    float freeze = 0.0f;      // on at 0.5 and above
};

} // namespace orv
