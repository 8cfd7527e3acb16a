// The plate reverb's unit: its table from PlaturaParams.h, mono and stereo layouts, the pre-delay
// resolved from the free time or a note at the host's tempo, and the render glue around
// orv::PlaturaDSP. Its meters keep their readings on reset.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/space/Platura/PlaturaDSP.h"
#include "plugins/space/Platura/PlaturaParams.h"

namespace orv {

class Platura : public AudioUnitBase {
public:
    using enum platura::Param;

    Platura(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // Pre-delay + 1.2 x DECAY + 0.2 s; asks the host's tempo while the pre-delay is synced.
    double tailTime() const override;

private:
    // The pre-delay in ms: PRE-DELAY, or with PRE-DELAY SYNC on the note at the host's tempo,
    // at most 2000 ms.
    double preDelayMs() const;

    PlaturaDSP dsp;
};

} // namespace orv
