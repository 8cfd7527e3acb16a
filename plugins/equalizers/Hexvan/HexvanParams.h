// The parameter record the six-band character equalizer's unit fills once per render call.
#pragma once

namespace orv {

// One equalizer set: HPF position and the five bands LOW, LOW MID, HIGH MID, HIGH, AIR.
struct EqSet {
    int hpf = 0;                                    // 0 = Off
    float gain[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // dB
    int freq[5] = {2, 1, 2, 2, 3};                  // frequency positions
};

// Indexed controls arrive as integer positions, the others as the live values; the engine clamps
// every field itself.
struct HexvanParams {
    EqSet main;
    EqSet side;            // used only in M/S
    int voice = 1;         // 0 Brit, 1 Punch
    int mode = 0;          // 0 L/R, 1 M/S
    float comp = 3.0f;     // 0..10
    float output = 0.0f;   // dB
    float autoGain = 1.0f; // on at 0.5 and above
    float analog = 0.0f;   // percent
    int lowMidQ = 0;       // 0 = Auto
    int highMidQ = 0;      // 0 = Auto
    float mix = 100.0f;    // percent
};

} // namespace orv
