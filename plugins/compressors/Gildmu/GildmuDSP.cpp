#include "plugins/compressors/Gildmu/GildmuDSP.h"

#include "framework/dsp/ColourTerm.h"
#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/compressors/ConditionedInput.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// One step of the fast and slow envelopes toward the target (dB); returns the applied reduction,
// the smaller of the two floored at -30 dB.
inline float followEnvelopes(GildmuDSP::Envelope& e, float target) {
    e.e1 += (target - e.e1) * (e.e1 <= target ? e.c1 : e.c0);
    e.e2 += (target - e.e2) * (e.e2 <= target ? e.c3 : e.c2);
    return std::max(std::min(e.e1, e.e2), GildmuDSP::kFloorDb);
}

} // namespace

void GildmuDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    for (NeedleBallistics& n : needle)
        n.set(rate);
    cachedTimeConstant = -1;
    agcHp.position = -1;
    reset();
}

void GildmuDSP::reset() {
    tail.reset();
    for (int c = 0; c < kMaxChannels; ++c) {
        env[c].e1 = 0.0f;
        env[c].e2 = 0.0f;
        needle[c].reset();
    }
    agcHp.reset();
    gain.fill(1.0f);
    reduction.fill(0.0f);
    autoGain.reset();
    primed = false;
}

void GildmuDSP::configure(int timeConstant, int agcFilter) {
    const int row = std::clamp(timeConstant, 0, static_cast<int>(kTimes.size()) - 1);
    const int filter = std::clamp(agcFilter, 0, static_cast<int>(kAgcFilterHz.size()) - 1);
    if (row != cachedTimeConstant) {
        const TimeRow& t = kTimes[row];
        AttackRelease fast, slow;
        fast.set(t.attack, t.fastRelease, sampleRate);
        slow.set(t.slowAttack, t.slowRelease, sampleRate);
        for (Envelope& e : env) {
            e.c0 = fast.attack;
            e.c1 = fast.release;
            e.c2 = slow.attack;
            e.c3 = slow.release;
        }
        cachedTimeConstant = row;
    }
    agcHp.select(filter, kAgcFilterHz[filter], sampleRate);
}

ORV_SIMD_CLONES void GildmuDSP::process(const float* const* in, float* const* out, int channels,
                                        int frames, const GildmuParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    configure(p.timeConstant, p.agcFilter);
    const float analog = clampToRange(gildmu::kParams[gildmu::kAnalog], p.analog) / 100.0f;
    tail.setAnalog(analog);
    meterMode = p.meter == 1 ? 1 : 0;
    const std::array<float, kSmoothed> targets = {
        clampToRange(gildmu::kParams[gildmu::kInputGain], p.inputGain),
        clampToRange(gildmu::kParams[gildmu::kOutput], p.output),
        std::pow(10.0f, clampToRange(gildmu::kParams[gildmu::kThreshold], p.threshold) / 20.0f),
        clampToRange(gildmu::kParams[gildmu::kDryWet], p.dryWet) / 100.0f,
        0.6f * analog + 0.1f,
    };
    const float colour = 0.16f * analog;
    const bool midSide = p.agc == 1 && n == 2;
    const bool autoOn = p.autoGain >= 0.5f;
    const float needleScale = kNeedleScale18Db * kNeedlePeakToVu;

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);
        smoothChunk(smooth, targets, primed, ctl, len);
        readCompressorInput(in, start, n, len, chunkIn, chunkRefPower.data());
        dbToGainsApprox(ctl[kSmoothInputGain].data(), ctl[kSmoothInputGain].data(), len);

        runGainLoop(n, len, midSide, colour, meterMode == 0);

        // Loudness-matched make-up against the raw input (so it also takes back INPUT GAIN), then
        // the output gain.
        matchCompressorLoudness(autoGain, chunkRefPower.data(), n, len, autoOn,
                                {.wet = &chunkWet,
                                 .control = ctl[kSmoothOutput].data(),
                                 .outGain = ctl[kSmoothOutput].data()});
        CompressorChunk chunk(chunkWet, ctl[kSmoothOutput].data(), chunkIn, ctl[kSmoothMix].data(),
                              out, start, n, len);
        chunk.condGains = ctl[kSmoothConditioning].data();
        finishCompressorChunk(tail, chunk);

        // Output needles: each channel's output level; a mono stream shows on both. Both step
        // side by side, so that their chains overlap. (Gain-reduction needles step in the gain
        // loop.)
        if (meterMode != 0) {
            const int right = std::min(1, n - 1);
            NeedleBallistics needleL = needle[0], needleR = needle[1];
            for (int i = 0; i < len; ++i) {
                needleL.step(std::fabs(out[0][start + i]) * needleScale);
                needleR.step(std::fabs(out[right][start + i]) * needleScale);
            }
            needle[0] = needleL;
            needle[1] = needleR;
        }
    }
}

ORV_SIMD_CLONES void GildmuDSP::runGainLoop(int channels, int len, bool midSide, float colour,
                                            bool gainNeedles) {
    const int n = channels;
    // Input gain and conditioning (both channels in the lanes of one vector), then mid and side:
    // nothing here depends on the gain.
    {
        ConditionedInput input(tail.input, n); // its states go back at the end of the scope
        for (int i = 0; i < len; ++i) {
            const Float4 x{chunkIn[0][i], n == 2 ? chunkIn[1][i] : 0.0f, 0.0f, 0.0f};
            const Float4 y =
                input.process(x * ctl[kSmoothInputGain][i], ctl[kSmoothConditioning][i]);
            for (int c = 0; c < n; ++c)
                chunkWet[c][i] = y[c];
        }
    }
    if (midSide)
        for (int i = 0; i < len; ++i) {
            const float l = chunkWet[0][i], r = chunkWet[1][i];
            chunkWet[0][i] = (l + r) * 0.5f;
            chunkWet[1][i] = (l - r) * 0.5f;
        }

    // The loop: each sample takes the previous sample's gain, the detector hears the result.
    auto targetDb = [](float d, float thr) {
        return -kDbPerExcess * std::max(0.0f, d / thr - 1.0f);
    };
    SwitchedDetectorHighPass hp = agcHp; // in registers inside the loops
    auto detect = [&hp](int c, float y) { return std::fabs(hp.process(c, y)); };
    // The gain-reduction needles step beside the loop's chain, each toward its slot's gain (a mono
    // stream's on both); they do not feed back.
    NeedleBallistics needleL = needle[0], needleR = needle[1];
    auto loops = [&]<bool Needles>() __attribute__((always_inline)) {
        if (midSide) {
            // Mid and side are two independent loops, run side by side so that their chains
            // overlap. Each gain is kept as a mantissa and a power of two, the power applied to
            // the sample first (the same product to the bit), so that the next sample waits for
            // one multiply less; the power is guessed as the previous sample's, so that it waits
            // for neither.
            std::array<Envelope, 2> e = env;
            std::array<PowerScaled<float>, 2> g{{{gain[0], 1.0f}, {gain[1], 1.0f}}};
            std::array<DbToGainNearPrevious, 2> toGain{};
            for (int i = 0; i < len; ++i) {
                const float thr = ctl[kSmoothThreshold][i];
                for (int c = 0; c < 2; ++c) {
                    const float y = g[c].times(chunkWet[c][i]);
                    const float gr = followEnvelopes(e[c], targetDb(detect(c, y), thr));
                    g[c] = toGain[c](gr);
                    chunkWet[c][i] = y;
                    chunkGain[c][i] = g[c].value();
                    chunkReduction[c][i] = gr / -kDbPerExcess;
                }
                if constexpr (Needles) {
                    needleL.step(chunkGain[0][i]);
                    needleR.step(chunkGain[1][i]);
                }
            }
            env = e;
            gain = {g[0].value(), g[1].value()};
        } else {
            Envelope e = env[0];
            PowerScaled<float> g{gain[0], 1.0f};
            DbToGainNearPrevious toGain;
            for (int i = 0; i < len; ++i) {
                auto level = [&](int c) {
                    const float y = g.times(chunkWet[c][i]);
                    chunkWet[c][i] = y;
                    return detect(c, y);
                };
                // The levels are finite and at least +0, so the larger one is the peak.
                const float v = level(0);
                const float d = n == 2 ? std::max(v, level(1)) : v;
                const float gr = followEnvelopes(e, targetDb(d, ctl[kSmoothThreshold][i]));
                g = toGain(gr);
                const float gv = g.value();
                chunkGain[0][i] = chunkGain[1][i] = gv;
                chunkReduction[0][i] = chunkReduction[1][i] = gr / -kDbPerExcess;
                if constexpr (Needles) {
                    needleL.step(gv);
                    needleR.step(gv);
                }
            }
            env[0] = e;
            gain = {g.value(), g.value()};
        }
    };
    if (gainNeedles) {
        loops.template operator()<true>();
        needle[0] = needleL;
        needle[1] = needleR;
    } else {
        loops.template operator()<false>();
    }
    agcHp = hp;
    for (int c = 0; c < kMaxChannels; ++c)
        reduction[c] = chunkReduction[c][len - 1];

    // Colour by the reduction just computed, then back to left and right.
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < len; ++i)
            chunkWet[c][i] = colourTerm(chunkWet[c][i], colourAmount(colour, chunkReduction[c][i]));
    if (midSide)
        for (int i = 0; i < len; ++i) {
            const float m = chunkWet[0][i], s = chunkWet[1][i];
            chunkWet[0][i] = m + s;
            chunkWet[1][i] = m - s;
        }
}

} // namespace orv
