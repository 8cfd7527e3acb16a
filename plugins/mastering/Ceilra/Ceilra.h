// The density and clean limiter's unit: its table from CeilraParams.h, mono and stereo layouts,
// and the render glue around orv::CeilraDSP with the eight meters.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/mastering/common/CeilraDSP.h"
#include "plugins/mastering/common/CeilraParams.h"

namespace orv {

class Ceilra : public AudioUnitBase {
public:
    using enum ceilra::Param;

    Ceilra(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // The engine's latency, W + d + 35 samples; 265 / 48000 s until prepared.
    double latencySeconds() const override;

private:
    CeilraDSP dsp;
    float densityGrShown = 0.0f; // instant attack, 300 ms release per block
    double sampleRate = 48000.0;
};

} // namespace orv
