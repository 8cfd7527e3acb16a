// The opto tube compressor's unit: its table from LumivoParams.h, mono and stereo layouts, and
// the render glue around orv::LumivoDSP.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "plugins/compressors/Lumivo/LumivoDSP.h"
#include "plugins/compressors/Lumivo/LumivoParams.h"

namespace orv {

class Lumivo : public AudioUnitBase {
public:
    using enum lumivo::Param;

    Lumivo(AudioComponentInstance ci, const AudioComponentDescription& desc);

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;

private:
    LumivoDSP dsp;
};

} // namespace orv
