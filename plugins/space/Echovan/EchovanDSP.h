// The stereo delay's signal engine: two lines sharing one write position, read with four-point
// cubic interpolation at an LFO-modulated position; time changes crossfade between the old and
// the new read position. The echoes pass a low cut and a high cut and return through a soft
// saturator, straight (stereo) or crossed (ping-pong). Freeze, ducking by the input level, mid/side
// width, the dry/wet blend, loudness-matched auto gain and the read-outs complete it. At most two
// channels go through the delay; nothing allocates after prepare().
#pragma once

#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/Svf.h"
#include "plugins/space/Echovan/EchovanParams.h"

#include <array>
#include <vector>

namespace orv {

class EchovanDSP {
public:
    static constexpr int kChunk = ParamSmoother::kChunkFrames;
    static constexpr float kMinTimeMs = echovan::kMinTimeMs;
    static constexpr float kMaxTimeMs = echovan::kMaxLineTimeMs;
    // Room for the longest time, the modulation's swing and the cubic read's neighbours.
    static constexpr double kLineSeconds = 4.16;
    static_assert(kLineSeconds * 1000 > echovan::kMaxLineTimeMs);

    // Four-point (Catmull-Rom) read of `line` at `delay` samples before write position w; reads
    // closer than 2 samples read at 2.
    static float readCubic(const float* line, int mask, int w, float delay);
    // sine[i] = std::sin(phase[i]) and cosine[i] = std::cos(phase[i]) for i < len, to the bit;
    // sine may be phase.
    static void sinCos(const float* phase, float* sine, float* cosine, int len);
    // The LFO's next len phases from phase in out, each the one before plus inc, less 2 pi when
    // past 2 pi (float sums, one after another); returns the last.
    static float lfoPhases(float phase, float inc, float* out, int len);

    void prepare(float rate);
    // Clears all audio state, the meters and the auto gain; the next block starts at its targets.
    void reset();
    // Channel 0 (and 1) go through the delay; channels beyond the second are copied. In place or
    // out of place.
    void process(const float* const* in, float* const* out, int channels, int frames,
                 const EchovanParams& p);

    // Per line: the settled delay and the crossfade toward a new one.
    struct Tap {
        float delayNow = 0.0f;
        float delayNext = 0.0f;
        bool fading = false;
        int fadeFrame = 0; // frames of the running crossfade so far
    };

    float sampleRate = 48000.0f;
    std::vector<float> lineL;
    std::vector<float> lineR;
    int mask = 0;
    int writeIndex = 0;
    std::array<Tap, 2> taps{};
    // A crossfade's weights frame by frame, new and old: sin and cos of pos x pi/2 as pos steps
    // from 0 by 1 / 30 ms; the last frame is the first at which pos reaches 1, where the fade ends
    // (every crossfade runs the same steps).
    std::vector<float> fadeIn;
    std::vector<float> fadeOut;
    Svf lowCutL;
    Svf lowCutR;
    Svf highCutL;
    Svf highCutR;
    float phase = 0.0f;
    float phaseInc = 0.0f;

    // Smoothed controls.
    float freezeAmount = 0.0f;
    float feedback = 0.0f;
    float lowCutHz = 200.0f;
    float highCutHz = 3500.0f;
    float widthFactor = 1.2f;
    float mixFactor = 0.35f;
    float outputDb = 0.0f;
    float modDepth = 0.0f;
    float duckAmount = 0.0f;
    float pingPong = 1.0f;
    bool started = false;

    float chunkCoef = 0.0f;
    float echoCoef = 0.0f;
    float inputCoef = 0.0f;
    float duckAttack = 0.0f;
    float duckRelease = 0.0f;
    float echoPower = 0.0f;
    float inputPower = 0.0f;
    float duckEnv = 0.0f;
    float duckDb = 0.0f;
    LoudnessAutoGain loudness{};

private:
    struct Targets {
        float delayL, delayR, feedback, freeze, pingPong, lowCutHz, highCutHz, width, mix, outputDb,
            duck, modDepth;
    };
    // What stays fixed over a chunk.
    struct ChunkGains {
        float dryGain, wetGain, freeze, feedback, inputGain, pingPong, depth, width, duckScale,
            gainOffsetDb;
    };
    // The echo powers of a chunk that echoPower has not taken yet: the next chunk takes them
    // beside its own levels, and the call's end takes the last chunk's.
    struct EchoFeed {
        std::array<float, kChunk> power;
        int count = 0;
    };
    Targets targets(const EchovanParams& p) const;
    void advanceControls(const Targets& t);
    // One chunk of len frames: inL, inR (inR = inL for one channel) to outL, outR (outR null
    // for one channel). Takes the echo powers in feed and leaves the chunk's own there.
    void runChunk(const ChunkGains& c, int len, const float* inL, const float* inR, float* outL,
                  float* outR, bool autoOn, EchoFeed& feed);
    // echoPower takes the feed's powers in turn.
    void takeEchoFeed(EchoFeed& feed);

    RedesignCheck lowCutDesign;
    RedesignCheck highCutDesign;
};

} // namespace orv
