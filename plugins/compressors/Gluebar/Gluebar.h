// The stereo bus compressor's unit: its table from GluebarParams.h, mono and stereo layouts, and
// the render glue around orv::GluebarDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Gluebar/GluebarDSP.h"
#include "plugins/compressors/Gluebar/GluebarParams.h"

namespace orv {

class Gluebar : public AudioUnitBase {
public:
    using enum gluebar::Param;

    Gluebar(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    GluebarDSP dsp;
};

} // namespace orv
