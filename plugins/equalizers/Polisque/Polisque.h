// The three-band mastering equalizer's unit: its table from PolisqueParams.h, mono and stereo
// layouts, the 96-sample latency and the render glue around orv::PolisqueDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/equalizers/Polisque/PolisqueDSP.h"
#include "plugins/equalizers/Polisque/PolisqueParams.h"

namespace orv {

class Polisque : public AudioUnitBase {
public:
    using enum polisque::Param;

    Polisque(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    // Clears the engine; AUTO MAKEUP keeps its reading.
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    double latencySeconds() const override;

private:
    PolisqueDSP dsp;
};

} // namespace orv
