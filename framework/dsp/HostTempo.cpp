/*
 * Turns the host's callback answer into a usable tempo, keeping no state.
 */
#include "framework/dsp/HostTempo.h"

#include <cmath>

namespace orv {

double HostTempo::bpm(const HostCallbackInfo& callbacks) {
    // Stays 0.0 unless the callback succeeds, so the return picks the fallback.
    double tempo = 0.0;
    if (callbacks.beatAndTempoProc) {
        Float64 beat = 0.0;
        Float64 current = 0.0;
        if (callbacks.beatAndTempoProc(callbacks.hostUserData, &beat, &current) == noErr)
            tempo = current;
    }
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : kFallbackBpm;
}

} // namespace orv
