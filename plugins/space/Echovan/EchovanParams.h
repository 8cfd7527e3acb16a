// The parameter record the stereo delay's unit fills once per render call.
#pragma once

namespace orv {

// Live parameter values, the times already resolved; the engine clamps every field itself.
struct EchovanParams {
    float timeLMs = 375.0f;
    float timeRMs = 375.0f;
    float feedback = 75.0f; // percent
    float lowCut = 200.0f;  // Hz
    float highCut = 3500.0f;
    float width = 120.0f;  // percent
    float mix = 35.0f;     // percent
    float output = 0.0f;   // dB
    float autoGain = 0.0f; // on at 0.5 and above
    float mod = 20.0f;     // percent
    float duck = 20.0f;    // percent
    float freeze = 0.0f;   // on at 0.5 and above
    int pingPong = 1;      // 1 ping-pong, 0 stereo
};

} // namespace orv
