// The punch bus compressor's unit: its parameter, factory-preset and channel-layout tables, the
// AUTO GAIN / OUTPUT lock pair, and the render glue around orv::ThrustaDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Thrusta/ThrustaDSP.h"

namespace orv {

class Thrusta : public AudioUnitBase {
public:
    // Parameter ids.
    enum Param : unsigned {
        kThreshold,
        kRatio,
        kAttack,
        kRelease,
        kKnee,
        kThrust,
        kType,
        kOutput,
        kAutoGain,
        kLink,
        kAnalog,
        kMix,
        kMeter,
        kVu,
        kGainReduction,
        kAutoMakeup,
        kParamCount
    };

    Thrusta(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    ThrustaDSP dsp;
};

} // namespace orv
