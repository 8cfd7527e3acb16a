#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <span>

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

    // The position an indexed note parameter selects: the nearest index, trunc(value + 0.5),
    // held to 0 .. count - 1 (NaN selects 0).
    static int noteIndex(float value, int count) {
        const float x = value + 0.5f;
        if (!(x >= 1.0f)) return 0;
        return x >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(x);
    }

    // Length in milliseconds of the note an indexed parameter selects from a table of note
    // lengths in beats, at `bpm`, in double.
    static double noteMs(std::span<const float> beats, float value, double bpm) {
        return noteMs(beats[noteIndex(value, static_cast<int>(beats.size()))], bpm);
    }
};

} // namespace orv
