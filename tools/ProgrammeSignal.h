// A generated stereo programme for showing a panel at work: a kick on every beat at 120 BPM, a
// noise hat between the beats and a soft sustained chord, peaking a few dB below full scale.
// Rendering allocates nothing and takes no lock, so a render thread may call it.
#pragma once

#include <cstdint>

namespace quorvel {

class ProgrammeSignal {
public:
    explicit ProgrammeSignal(double sampleRate);

    // Writes the next `frames` frames into each channel: left and right, or their mix for a
    // single channel.
    void render(float* const* out, unsigned channels, uint32_t frames);

private:
    // The next stereo frame.
    void next(float& left, float& right);

    double rate_;
    uint64_t frame_ = 0;
    uint64_t beatFrames_;
    double kickPhase_ = 0;
    double chordPhase_[4] = {};
    uint32_t noise_ = 0x9E3779B9u;
};

} // namespace quorvel
