// The parameter record the passive tube equalizer set's unit fills once per render call.
#pragma once

namespace orv {

// Knobs 0..10, switches on at 0.5, indexed controls as integer positions; the engine clamps every
// field itself.
struct ValvoraParams {
    float lowBoost = 0.0f;
    float lowAtten = 0.0f;
    float highBoost = 0.0f;
    float highAtten = 0.0f;
    float bandwidth = 5.0f;
    int lowFreq = 1;
    int highFreq = 4;
    int attenSel = 1;
    float programIn = 1.0f;
    float midPeakLow = 0.0f;
    float midDip = 0.0f;
    float midPeakHigh = 0.0f;
    int midLowFreq = 2;
    int dipFreq = 4;
    int midHighFreq = 2;
    float midIn = 1.0f;
    int lowCut = 0;   // 0 = Off
    int highCut = 10; // 10 = Off
    float filterIn = 1.0f;
    float output = 0.0f;   // dB
    float autoGain = 0.0f; // on at 0.5 and above
    float analog = 0.0f;   // percent
};

} // namespace orv
