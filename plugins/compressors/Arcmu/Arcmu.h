// The variable-mu dynamics processor's unit: its table from ArcmuParams.h, mono and stereo
// layouts, and the render glue around orv::ArcmuDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Arcmu/ArcmuDSP.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"

namespace orv {

class Arcmu : public AudioUnitBase {
public:
    using enum arcmu::Param;

    Arcmu(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    ArcmuDSP dsp;
};

} // namespace orv
