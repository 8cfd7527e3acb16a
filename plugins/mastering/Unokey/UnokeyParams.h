// The record the one-knob mastering unit fills once per render call; the engine clamps every field.
#pragma once

namespace orv {

struct UnokeyParams {
    float air = 0.0f;          // dB
    float focus = 0.0f;        // dB
    float bassPunch = 0.0f;    // dB
    float push = 0.0f;         // dB of density drive
    float volume = 0.0f;       // dB
    float width = 0.0f;        // dB of side gain above 150 Hz
    float transient = 0.0f;    // -10 .. 10
    float output = 0.0f;       // dB
    float autoOn = 0.0f;       // automatic volume toward -14 LUFS at 0.5 and above
    float trAttack = 20.0f;    // ms
    float trRelease = 40.0f;   // ms
    float focusFreq = 1000.0f; // Hz
};

} // namespace orv
