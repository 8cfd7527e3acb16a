// The punch bus compressor's unit: its table from ThrustaParams.h, mono and stereo layouts, and
// the render glue around orv::ThrustaDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Thrusta/ThrustaDSP.h"
#include "plugins/compressors/Thrusta/ThrustaParams.h"

namespace orv {

class Thrusta : public AudioUnitBase {
public:
    using enum thrusta::Param;

    Thrusta(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    ThrustaDSP dsp;
};

} // namespace orv
