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
    // TIME, or with SYNC on the note at `bpm`, held to 1 .. 4000 ms.
    static double resolvedMs(const ParamSnapshot& live, double bpm);
    // The left time, and the right one: the left plus OFFSET, at least 1 ms.
    static Times times(const ParamSnapshot& live, double bpm);

    EchovanDSP dsp;
};

} // namespace orv
