// The output end of a compressor, for at most two channels. The wet signal (gain-reduced, with
// its output gain) runs through a tube stage at 2x between a half-band pair, a 5 Hz DC blocker and,
// when configured, an output conditioning stage; the dry input runs through the linear part of the
// same network (DryAligner, including the linear part of the engine's input conditioning when
// configured), and the two blend by a per-sample mix, so that dry and wet keep the same phase.
// The four paths run side by side in SIMD lanes, whose states the tail keeps in that form from
// one call to the next. Nothing allocates after prepare().
#pragma once

#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/DryAligner.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/TubeStage.h"

#include <array>
#include <cstdint>

namespace orv {

class WetDryTail {
public:
    static constexpr int kMaxChannels = 2;
    // Most frames one process() call takes. The compressors' chunks follow it: the longer the
    // call, the less of it goes to the passes' start-up and wind-down.
    static constexpr int kMaxFrames = 256;

    // TubeStage constants: drive D at ANALOG 0, analog factor f, bias, RationalTanh(bias), norm.
    struct Tube {
        float drive = 1.0f;
        float analogFactor = 0.0f;
        float bias = 0.0f;
        float rtBias = 0.0f;
        float norm = 1.0f;
    };
    // A ConditioningStage in use, with its split and roll-off frequencies.
    struct Conditioning {
        bool on = false;
        double splitHz = 0.0;
        double rollOffHz = 0.0;
    };
    // One engine's constants.
    struct Config {
        Tube tube;
        // The engine's input conditioning, which the engine runs itself (`input`) where its gain
        // element needs it; the dry path mirrors its linear part.
        Conditioning input;
        // Conditioning of the wet path after the 5 Hz blocker, mirrored on the dry path.
        Conditioning output;
        // The tail runs the input conditioning itself, on the wet path right before the
        // oversampler, with the output conditioning's saturation gain (engines whose
        // conditioning follows the gain element and the make-up).
        bool inputBeforeTube = false;
    };

    // Coefficients for `config` at `rate` and a cleared state.
    void prepare(const Config& config, double rate);
    // Clears the signal state, keeping the coefficients.
    void reset();
    // Tube drive for the ANALOG amount 0..1; once per block.
    void setAnalog(float analog);
    // `frames` (at most kMaxFrames) samples of min(channels, 2) channels (at least 1): wet and dry
    // inputs, `mix` the per-sample fraction of wet, `condGain` the saturation gain of the output
    // conditioning. `out` may be `wet` or `dry`.
    void process(const float* const* wet, const float* const* dry, const float* mix,
                 float* const* out, int channels, int frames, float condGain);
    // The same with the output conditioning's saturation gain given per sample, for engines that
    // smooth it.
    void process(const float* const* wet, const float* const* dry, const float* mix,
                 float* const* out, int channels, int frames, const float* condGains);
    // The same with a bypass flag per sample (null: none). Where bypass[i] is set, the wet sample
    // skips conditioning, oversampling and tube stage, whose states hold, and blends with the raw
    // dry sample; the dry aligners still advance, so they are current when the bypass ends.
    void process(const float* const* wet, const float* const* dry, const float* mix,
                 float* const* out, int channels, int frames, const float* condGains,
                 const std::uint8_t* bypass);

    Config config{};
    // The stages of each path, with their coefficients. process() keeps the running states in
    // the lanes below, not in these objects (which stay as prepare() and reset() leave them),
    // except for the input conditioning where the engine runs it itself.
    std::array<ConditioningStage, kMaxChannels>
        input{}; // coefficients only unless the engine or the tail runs it
    std::array<ConditioningStage, kMaxChannels> cond{}; // output conditioning
    std::array<HalfbandOversampler2x, kMaxChannels> halfband{};
    std::array<DcBlocker, kMaxChannels> dc{}; // 5 Hz, after the decimator
    std::array<DryAligner, kMaxChannels> dry{};
    TubeStage tube{};

private:
    // The running states in the lanes (0 and 1: the wet paths of channels 0 and 1; 2 and 3:
    // their dry paths), with the coefficients; a lane that no path uses stays at zero.
    struct LaneStates {
        lanes::HalfbandLanes halfband{};
        lanes::DcBlockerLanes dc5{}, dc7{}, dcPre{};
        lanes::OnePoleLPLanes split{}, rollOff{}, lpPre{}, splitPre{};
    };
    LaneStates state{};

    // One gain for the whole call (condGains null) or one per sample. Bypassed: the dry aligners
    // advance, the wet states hold and the wet input blends with the raw dry input.
    void run(const float* const* wet, const float* const* dry, const float* mix, float* const* out,
             int channels, int frames, float condGain, const float* condGains,
             bool bypassed = false);
};

} // namespace orv
