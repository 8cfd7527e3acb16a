// The stereo delay's unit: its table from EchovanParams.h, mono and stereo layouts, the left and
// right times resolved from the free time or a note at the host's tempo plus the right channel's
// offset, and the render glue around orv::EchovanDSP. Its meters keep their readings on reset.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/space/Echovan/EchovanDSP.h"
#include "plugins/space/Echovan/EchovanParams.h"

namespace orv {

class Echovan : public AudioUnitBase {
public:
    using enum echovan::Param;

    Echovan(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    // The time of the repeats to fall 60 dB (at most 60 s) plus 0.1 s.
    double tailTime() const override;

private:
    struct Times {
        double left, right; // ms
    };
    // TIME, or with SYNC on the note at the host's tempo (asked anew), held to 1 .. 4000 ms.
    double resolvedMs() const;
    // The left time, and the right one resolved again plus OFFSET, at least 1 ms.
    Times times() const;

    EchovanDSP dsp;
};

} // namespace orv
