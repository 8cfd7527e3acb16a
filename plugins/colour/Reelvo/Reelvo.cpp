/*
 * Connects the engine to the audio unit host: each process call copies the parameters into a plain
 * record, runs the engine and publishes two meter readings.
 */
#include "plugins/colour/Reelvo/Reelvo.h"

#include "framework/dsp/MeterConversions.h"

#include <cmath>

namespace orv {

Reelvo::Reelvo(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(reelvo::kParams),
                     .presets = reelvo::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = reelvo::kLock}) {}

void Reelvo::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Reelvo::reset() {
    dsp.reset();
    // Only process writes the meters, so without this the last readings would stand until the next
    // block.
    restMeters();
}

void Reelvo::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    ReelvoParams p;
    p.rec = live.value(kRecLevel);
    p.speed = live.index(kSpeed);
    p.machine = live.index(kMachine);
    p.wow = live.value(kWow);
    p.noise = live.value(kNoise);
    p.bias = live.index(kBias);
    p.bump = live.value(kHeadBump);
    p.cal = live.index(kCal);
    p.reproLf = live.value(kReproLf);
    p.reproHf = live.value(kReproHf);
    p.mix = live.value(kMix);
    p.levelOut = live.value(kLevelOut);
    p.autoGain = live.value(kAutoGain);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Read after dsp.process, so that the meters show the state this block left behind.
    live.setMeter(kTapeLevel, needleDb(dsp.needle.pos));
    live.setMeter(kAutoMakeup, dsp.frame.autoGain.makeupDb);
}

// The centre counts samples at the doubled rate and loses its fraction first: 96.5 at 96000 Hz
// gives 96 / 96000, or 1 ms.
double Reelvo::latencySeconds() const {
    return std::trunc(static_cast<double>(dsp.centre)) / static_cast<double>(dsp.frame.rate2x);
}

} // namespace orv
