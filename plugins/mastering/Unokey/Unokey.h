// The one-knob mastering chain's unit: its table from UnokeyParams.h, mono and stereo layouts, and
// the render glue around orv::UnokeyDSP with the held gain-reduction meters, AUTO VOLUME and VU.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/mastering/Unokey/UnokeyDSP.h"
#include "plugins/mastering/Unokey/UnokeyParams.h"

#include <array>

namespace orv {

class Unokey : public AudioUnitBase {
public:
    using enum unokey::Param;

    Unokey(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // The chain's delay; 468 / 48000 s until prepared.
    double latencySeconds() const override;

    // The VU reading of a needle position: 20 log10(position / 0.9) + 9, between -20 and 0.
    static float vuDb(float needle);

private:
    UnokeyDSP dsp;
    std::array<float, 2> heldMeters{}; // PUSH GR and LIMIT GR as shown
    double outputRate = 48000.0;
};

} // namespace orv
