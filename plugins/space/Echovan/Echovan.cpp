/*
 * Connects the host's parameters, tempo and audio to the delay DSP. Each render turns one
 * parameter snapshot into left and right times in milliseconds, passes them with the other
 * settings to the DSP, then publishes the levels it left behind as meters. The tail estimate uses
 * the same time calculation, so both follow tempo and sync alike.
 */
#include "plugins/space/Echovan/Echovan.h"

#include "framework/dsp/HostTempo.h"
#include "framework/dsp/MeterConversions.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Repeats are counted until the echo has fallen this far, at most kMaxRepeats (plus one).
constexpr double kTailFallDb = 60.0;
constexpr double kMaxRepeats = 200.0;
constexpr double kMaxTailSeconds = 60.0;

} // namespace

Echovan::Echovan(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(echovan::kParams),
                     .presets = echovan::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = echovan::kLock}) {}

// The frame and channel counts go unused because the DSP splits a render into fixed chunks and
// allocates both delay lines even for mono.
void Echovan::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

// Silences the lines and makes the next render start at its target settings instead of gliding to
// them.
void Echovan::reset() {
    dsp.reset();
}

double Echovan::resolvedMs(const ParamSnapshot& live, double bpm) {
    const double ms = live.value(kSync) < 0.5f
                          ? live.value(kTime)
                          : HostTempo::noteMs(echovan::kNoteBeats, live.value(kNote), bpm);
    // Limits synced notes too: four beats at 30 bpm would last 8000 ms and are held to 4000.
    return std::clamp(ms, echovan::kMinTimeMs, echovan::kMaxTimeMs);
}

Echovan::Times Echovan::times(const ParamSnapshot& live, double bpm) {
    const double left = resolvedMs(live, bpm);
    const double right = std::max(echovan::kMinTimeMs, left + live.value(kOffset));
    return {left, right};
}

void Echovan::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    // The host is asked for its tempo once a render; the times and the TEMPO meter read it.
    const double bpm = HostTempo::bpm(hostCallbackInfo());
    ParamSnapshot live = snapshot();
    const Times t = times(live, bpm);
    EchovanParams p;
    p.timeLMs = static_cast<float>(t.left);
    p.timeRMs = static_cast<float>(t.right);
    p.feedback = live.value(kFeedback);
    p.lowCut = live.value(kLowCut);
    p.highCut = live.value(kHighCut);
    p.width = live.value(kWidth);
    p.mix = live.value(kMix);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.mod = live.value(kMod);
    p.duck = live.value(kDuck);
    p.freeze = live.value(kFreeze);
    p.pingPong = live.value(kMode) >= 0.5f ? 1 : 0;

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Must follow dsp.process, which updates these levels.
    live.setMeter(kAutoMakeup, dsp.loudness.makeupDb);
    live.setMeter(kEcho, sinePeakDb(dsp.echoPower));
    live.setMeter(kInput, sinePeakDb(dsp.inputPower));
    live.setMeter(kTimeL, static_cast<float>(t.left));
    live.setMeter(kTimeR, static_cast<float>(t.right));
    live.setMeter(kDuckGr, dsp.duckDb);
    live.setMeter(kTempo, static_cast<float>(bpm));
}

double Echovan::tailTime() const {
    const ParamSnapshot live = snapshot();
    const double fb = live.value(kFeedback) / 100.0;
    // At 50 % feedback each repeat loses about 6.02 dB, giving ceil(9.97) + 1 = 11 repeats.
    // Near-zero feedback skips the logarithm, and the 0.05 dB floor prevents division by zero at
    // 100 %.
    const double repeats =
        fb < 0.01 ? 2.0
                  : std::min(kMaxRepeats,
                             std::ceil(kTailFallDb / std::max(-20.0 * std::log10(fb), 0.05))) +
                        1.0;
    const Times t = times(live, HostTempo::bpm(hostCallbackInfo()));
    // The longer side decides; 500 ms with 11 repeats gives 5.6 s.
    return std::min(kMaxTailSeconds, std::max(t.left, t.right) / 1000.0 * repeats) + 0.1;
}

} // namespace orv
