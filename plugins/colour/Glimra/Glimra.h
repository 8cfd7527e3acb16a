// The tube air enhancer's unit: its table from GlimraParams.h, mono and stereo layouts and the
// render glue around orv::GlimraDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/colour/Glimra/GlimraDSP.h"
#include "plugins/colour/Glimra/GlimraParams.h"

namespace orv {

class Glimra : public AudioUnitBase {
public:
    using enum glimra::Param;

    Glimra(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    GlimraDSP dsp;
};

} // namespace orv
