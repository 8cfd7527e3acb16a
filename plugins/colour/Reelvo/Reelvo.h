// The tape machine's unit: its table from ReelvoParams.h, mono and stereo layouts, the render glue
// around orv::ReelvoDSP and the latency of its delay line.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/colour/Reelvo/ReelvoDSP.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"

namespace orv {

class Reelvo : public AudioUnitBase {
public:
    using enum reelvo::Param;

    Reelvo(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // The delay line's fixed read offset; the same for every setting.
    double latencySeconds() const override;

private:
    ReelvoDSP dsp;
};

} // namespace orv
