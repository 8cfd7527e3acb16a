/*
 * Connects the plate reverb engine to the audio unit. Each render call resolves the pre-delay,
 * copies the live parameters into a plain record, runs the engine and then publishes the engine's
 * state as meters.
 */
#include "plugins/space/Platura/Platura.h"

#include "framework/dsp/HostTempo.h"
#include "framework/dsp/MeterConversions.h"

#include <algorithm>

namespace orv {

Platura::Platura(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(platura::kParams),
                     .presets = platura::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = platura::kLock}) {}

void Platura::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Platura::reset() {
    dsp.reset();
}

// The synced branch depends on the host's current tempo, so the result can change between calls
// with no parameter moving. A quarter note at 120 BPM gives 500 ms.
double Platura::preDelayMs() const {
    const ParamSnapshot live = snapshot();
    if (live.value(kPreDelaySync) < 0.5f) return live.value(kPreDelay);
    const double bpm = HostTempo::bpm(hostCallbackInfo());
    return std::min(HostTempo::noteMs(platura::kNoteBeats, live.value(kPreDelayNote), bpm),
                    platura::kMaxPreDelayMs);
}

void Platura::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    // Resolved once per call, so the engine's target and the PRE-DELAY time meter below carry the
    // same value.
    const double preDelay = preDelayMs();
    ParamSnapshot live = snapshot();
    PlaturaParams p;
    p.preDelayMs = static_cast<float>(preDelay);
    p.decay = live.value(kDecay);
    p.damp = live.value(kDamp);
    p.lowCut = live.value(kLowCut);
    p.highCut = live.value(kHighCut);
    p.width = live.value(kWidth);
    p.mix = live.value(kMix);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.mod = live.value(kMod);
    p.freeze = live.value(kFreeze);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // The meters are read after dsp.process, which updates the makeup and both powers.
    live.setMeter(kAutoMakeup, dsp.loudness.makeupDb);
    live.setMeter(kTail, sinePeakDb(dsp.tailPower));
    live.setMeter(kInput, sinePeakDb(dsp.inputPower));
    live.setMeter(kPreDelayTime, static_cast<float>(preDelay));
}

// A 20 ms pre-delay with DECAY at 2 gives 0.02 + 2.4 + 0.2 = 2.62 s.
double Platura::tailTime() const {
    return preDelayMs() * 0.001 + static_cast<double>(snapshot().value(kDecay)) * 1.2 + 0.2;
}

} // namespace orv
