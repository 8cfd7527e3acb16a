// The optical leveling amplifier's unit: its table from CellumeParams.h, mono and stereo layouts,
// and the render glue around orv::CellumeDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Cellume/CellumeDSP.h"
#include "plugins/compressors/Cellume/CellumeParams.h"

namespace orv {

class Cellume : public AudioUnitBase {
public:
    using enum cellume::Param;

    Cellume(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    CellumeDSP dsp;
};

} // namespace orv
