// The parameter record the three-band mastering equalizer's unit fills once per render call.
#pragma once

namespace orv {

// Gains -12..12 (scaled by RANGE in the engine), indexed controls as integer positions; the
// engine clamps every field itself.
struct PolisqueParams {
    float lowShelf = 0.0f;
    float highShelf = 0.0f;
    float lowGain = 0.0f;
    float midGain = 0.0f;
    float highGain = 0.0f;
    int lowFreq = 12;
    int midFreq = 12;
    int highFreq = 12;
    int lowQ = 1;
    int midQ = 1;
    int highQ = 1;
    int range = 2;         // 6, 9, 12 dB
    float lowShift = 0.0f; // on at 0.5 and above
    float output = 0.0f;   // dB
    float autoGain = 0.0f; // on at 0.5 and above
};

} // namespace orv
