/*
 * Connects the host's parameters and buffers to HexvanDSP. Each render call copies one snapshot
 * into a HexvanParams record, runs the DSP on it and then publishes the meters; the audio state
 * lives in `dsp`.
 */
#include "plugins/equalizers/Hexvan/Hexvan.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

namespace {

// One set's eleven parameters, from its HPF at `base`.
EqSet readSet(const ParamSnapshot& live, unsigned base) {
    using namespace hexvan;
    EqSet s{base};
    s.hpf = live.index(base + kSetHpf);
    for (int b = 0; b < 5; ++b) {
        // Gain and frequency alternate: band 2's gain is 4 past kSetLowGain, its frequency 5 past.
        const unsigned gain = base + kSetLowGain + 2 * static_cast<unsigned>(b);
        s.gain[b] = live.value(gain);
        s.freq[b] = live.index(gain + 1);
    }
    return s;
}

} // namespace

Hexvan::Hexvan(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(hexvan::kParams),
                     .presets = hexvan::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = hexvan::kLock}) {}

void Hexvan::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

// The DSP's reset also clears its started flag, so the next block takes the controls at once
// instead of gliding to them.
void Hexvan::reset() {
    dsp.reset();
    restMeters();
}

void Hexvan::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    // HexvanDSP::process clamps comp, output, analog and mix itself.
    HexvanParams p;
    p.main = readSet(live, hexvan::kSetBase[0]);
    p.side = readSet(live, hexvan::kSetBase[1]);
    p.voice = live.index(kVoice);
    p.mode = live.index(kMode);
    p.comp = live.value(kComp);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.lowMidQ = live.index(kLowMidQ);
    p.highMidQ = live.index(kHighMidQ);
    p.mix = live.value(kMix);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Read after the DSP has run, so the meters show this call's end state.
    live.setMeter(kVu, needleDb(dsp.needlePosition()));
    live.setMeter(kGainReduction, dsp.gainReductionDb());
    // The static equalizer compensation counts even while AUTO GAIN is off.
    live.setMeter(kAutoMakeup, dsp.compensationDbValue() + dsp.makeupDb());
}

} // namespace orv
