#pragma once

#include <AudioToolbox/AudioToolbox.h>

namespace orv {

// The tempo a unit uses for its tempo-synced times, asked from the host's
// beat-and-tempo callback once per block on the render thread.
struct HostTempo {
    static constexpr double kFallbackBpm = 120.0;

    // The host's tempo, or 120 BPM when the host has no callback, the callback
    // fails, or the tempo it reports is not a positive finite number.
    static double bpm(const HostCallbackInfo& callbacks);

    // Length in milliseconds of a note of `beats` beats at `bpm`.
    static double noteMs(double beats, double bpm) { return beats * 60000.0 / bpm; }
};

} // namespace orv
