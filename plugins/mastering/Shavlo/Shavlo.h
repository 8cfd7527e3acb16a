// The soft clipper's unit: its table from ShavloParams.h, mono and stereo layouts, and the render
// glue around orv::ShavloDSP with the clip and level meters.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/mastering/Shavlo/ShavloDSP.h"
#include "plugins/mastering/Shavlo/ShavloParams.h"

namespace orv {

class Shavlo : public AudioUnitBase {
public:
    using enum shavlo::Param;

    Shavlo(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // 32 samples at every factor; 32 / 48000 s until prepared.
    double latencySeconds() const override;

private:
    ShavloDSP dsp;
};

} // namespace orv
