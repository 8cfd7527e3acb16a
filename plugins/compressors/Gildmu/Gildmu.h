// The variable-mu limiter's unit: its table from GildmuParams.h, mono and stereo layouts, and
// the render glue around orv::GildmuDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Gildmu/GildmuDSP.h"
#include "plugins/compressors/Gildmu/GildmuParams.h"

namespace orv {

class Gildmu : public AudioUnitBase {
public:
    using enum gildmu::Param;

    Gildmu(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    GildmuDSP dsp;
};

} // namespace orv
