// The FET peak limiter's unit: its table from PincharParams.h, mono and stereo layouts,
// and the render glue around orv::PincharDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Pinchar/PincharDSP.h"
#include "plugins/compressors/Pinchar/PincharParams.h"

namespace orv {

class Pinchar : public AudioUnitBase {
public:
    using enum pinchar::Param;

    Pinchar(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    PincharDSP dsp;
};

} // namespace orv
