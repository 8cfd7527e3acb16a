// The RMS compressor-limiter's unit: its table from RmslyParams.h, mono and stereo layouts, and
// the render glue around orv::RmslyDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Rmsly/RmslyDSP.h"
#include "plugins/compressors/Rmsly/RmslyParams.h"

namespace orv {

class Rmsly : public AudioUnitBase {
public:
    using enum rmsly::Param;

    Rmsly(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    RmslyDSP dsp;
};

} // namespace orv
