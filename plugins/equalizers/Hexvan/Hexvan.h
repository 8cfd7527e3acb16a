// The six-band character equalizer's unit: its table from HexvanParams.h, mono and stereo layouts,
// and the render glue around orv::HexvanDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/equalizers/Hexvan/HexvanDSP.h"
#include "plugins/equalizers/Hexvan/HexvanParams.h"

namespace orv {

class Hexvan : public AudioUnitBase {
public:
    using enum hexvan::Param;

    Hexvan(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    HexvanDSP dsp;
};

} // namespace orv
