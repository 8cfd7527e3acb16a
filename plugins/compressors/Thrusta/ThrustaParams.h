// The parameter record the punch bus compressor's unit fills once per render call.
#pragma once

namespace orv {

// Indexed controls arrive as integer positions, the others as the live values; the engine clamps
// every field itself.
struct ThrustaParams {
    float threshold = -16.0f; // dB
    int ratio = 3;            // 1.5:1, 2:1, 3:1, 4:1, 6:1, 10:1, Inf:1
    int attack = 5;           // 0.03 ms .. 30 ms
    int release = 2;          // 0.05 s .. 2 s
    int knee = 1;             // Hard, Med, Soft
    int thrust = 1;           // Norm, Med, Loud
    int type = 0;             // 0 feed-forward ("New"), 1 feedback ("Old")
    float output = 0.0f;      // dB
    float autoGain = 1.0f;    // on at 0.5 and above
    float link = 100.0f;      // percent
    float analog = 50.0f;     // percent
    float mix = 100.0f;       // percent
    int meter = 0;            // gain reduction, output +4, output +10
};

} // namespace orv
