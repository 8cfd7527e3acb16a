#include "plugins/compressors/Cellume/CellumeDSP.h"

#include "framework/dsp/CompressorChunkStart.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/SimdClones.h"
#include "plugins/compressors/ConditionedInput.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// A continuous control held to its parameter's range.
float inRange(cellume::Param id, float v) {
    return clampToRange(cellume::kParams[id], v);
}

// Most make-up applied to the signal, dB (AUTO MAKEUP shows the make-up unclamped).
constexpr float kMaxAppliedMakeupDb = 30.0f;

} // namespace

float CellumeDSP::driveFor(float peakReduction) {
    const float pr = inRange(cellume::kPeakReduction, peakReduction);
    return std::pow(10.0f, 0.0225f * pr) * std::min(0.5f * pr, 1.0f);
}

void CellumeDSP::prepare(float rate) {
    sampleRate = rate;
    tail.prepare(kTail, rate);
    for (OnePoleLP& lp : hfLp)
        lp.set(kHfSplitHz, rate);
    cell.set(rate);
    for (ParamSmoother& s : smooth)
        s.set(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    needle.set(rate);
    reset();
}

void CellumeDSP::reset() {
    tail.reset();
    for (OnePoleLP& lp : hfLp)
        lp.reset();
    cell.reset();
    autoGain.reset();
    needle.reset();
    primed = false;
}

ORV_SIMD_CLONES void CellumeDSP::process(const float* const* in, float* const* out, int channels,
                                         int frames, const CellumeParams& p) {
    const int n = std::min(channels, kMaxChannels);
    if (n <= 0 || frames <= 0) return;

    const float analog = percentFraction(p.analog);
    const bool autoOn = p.autoGain >= 0.5f;
    tail.setAnalog(analog);
    meterMode = p.meter;
    const std::array<float, kSmoothed> targets = {
        inRange(cellume::kGain, p.gain),      percentFraction(p.mix),
        p.limit >= 0.5f ? 1.0f : 0.0f,        driveFor(p.peakReduction),
        3.0f * percentFraction(p.hfEmphasis), 0.5f * analog + 0.12f,
    };
    const float needleScale =
        (meterMode == 2 ? kNeedleScale8Db : kNeedleScale18Db) * kNeedlePeakToVu;

    for (int start = 0; start < frames; start += kChunk) {
        const int len = std::min(kChunk, frames - start);

        smoothChunk(smooth, targets, primed, ctl, len, ctlFilled);
        std::array<float, kChunk> refPower;
        readCompressorInput(in, start, n, len, chunkIn, refPower.data());

        // The cell loop: each sample's detector hears the signal reduced by the previous gain. The
        // input conditioning runs in it sample by sample: it does not wait for the gain, so it
        // overlaps the loop's chain. A chunk whose COMPRESS / LIMIT glide sits at either end takes
        // that law alone, and one without HF emphasis hears the reduced signal as it is: the same
        // values with fewer operations on the chain.
        auto cellLoop = [&]<OpticalCell::Law Law, bool Emphasis>() __attribute__((always_inline)) {
            OpticalCell oc = cell;
            std::array<OnePoleLP, kMaxChannels> lp = hfLp;
            ConditionedInput input(tail.input, n); // its states go back at the end of the scope
            for (int i = 0; i < len; ++i) {
                const float h = ctl[kSmoothHf][i];
                const Float4 x =
                    input.process(Float4{chunkIn[0][i], n == 2 ? chunkIn[1][i] : 0.0f, 0.0f, 0.0f},
                                  ctl[kSmoothCond][i]);
                auto level = [&](int c) {
                    const float y = x[c] * oc.gain;
                    chunkWet[c][i] = y;
                    // Without emphasis y + 0 (y - l) is y: the low-pass still runs for its state.
                    const float l = lp[c].process(y);
                    return std::fabs(Emphasis ? y + h * (y - l) : y);
                };
                // The levels are finite and at least +0, so the larger one is the peak.
                const float v = level(0);
                const float d = n == 2 ? std::max(v, level(1)) : v;
                chunkGain[i] = oc.step<Law>(ctl[kSmoothDrive][i] * d, ctl[kSmoothLimit][i]);
            }
            cell = oc;
            hfLp = lp;
        };
        const bool emphasis = !allEqual(ctl[kSmoothHf].data(), len, 0.0f);
        const auto cellLaw = [&]<bool Emphasis>() __attribute__((always_inline)) {
            const float* limit = ctl[kSmoothLimit].data();
            if (allEqual(limit, len, 0.0f))
                cellLoop.template operator()<OpticalCell::Law::kSquare, Emphasis>();
            else if (allEqual(limit, len, 1.0f))
                cellLoop.template operator()<OpticalCell::Law::kSeventh, Emphasis>();
            else
                cellLoop.template operator()<OpticalCell::Law::kBlend, Emphasis>();
        };
        if (emphasis)
            cellLaw.template operator()<true>();
        else
            cellLaw.template operator()<false>();

        // Make-up weighted by the reduced output's power, against the raw input.
        matchCompressorLoudness(autoGain, refPower.data(), n, len, autoOn,
                                {.weightedBy = chunkGain.data(),
                                 .control = ctl[kSmoothGain].data(),
                                 .maxMakeupDb = kMaxAppliedMakeupDb,
                                 .outGain = chunkOutGain.data()});

        // The gain-reduction needle rests at 1 (0 dB) and falls with the reduction.
        CompressorChunk chunk(chunkWet, chunkOutGain.data(), chunkIn, ctl[kSmoothMix].data(), out,
                              start, n, len);
        chunk.condGains = ctl[kSmoothCond].data();
        finishCompressorChunk(tail, chunk,
                              {&needle, chunkGain.data(), meterMode != 0, needleScale});
    }
}

} // namespace orv
