// The passive tube equalizer set's unit: its table from ValvoraParams.h, mono and stereo layouts,
// the 96-sample latency and the render glue around orv::ValvoraDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/equalizers/Valvora/ValvoraDSP.h"
#include "plugins/equalizers/Valvora/ValvoraParams.h"

namespace orv {

class Valvora : public AudioUnitBase {
public:
    using enum valvora::Param;

    Valvora(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    // Clears the engine; the meters keep their readings.
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    double latencySeconds() const override;

private:
    ValvoraDSP dsp;
};

} // namespace orv
