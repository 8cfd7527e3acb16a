#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace orv {

namespace {

constexpr int kBlock = ParamSmoother::kChunkFrames;
constexpr float kGainMoves = 1e-4f;  // dB: smaller differences leave a gain where it is
constexpr float kGainSnaps = 0.002f; // dB: closer gains jump to their target
constexpr float kCompressorRestDb = -1e-4f;
constexpr float kMaxReductionDb = -40.0f;
constexpr float kKneeHalfWidth = 5.0f;

float onePole(double seconds, double rate) {
    return static_cast<float>(-std::expm1(-1.0 / (seconds * rate)));
}

} // namespace

void HexvanDSP::prepare(float sampleRate) {
    hostRate = sampleRate;
    rate2x = 2.0f * sampleRate;
    const double r = rate2x;

    for (auto& c : cond)
        c.set(kSplitHz, kTopLowPassHz, r);
    for (auto& d : outDc)
        d.set(3.0f, sampleRate);

    envCoeff = onePole(0.005, r);
    rmsRing.assign(static_cast<size_t>(std::max(1L, std::lroundf(0.025f * rate2x))), 0.0f);
    fastAttack = onePole(0.01, r);
    fastRelease = onePole(0.08, r);
    slowAttack = onePole(0.3, r);
    slowRelease = onePole(1.2, r);
    grCoeff = onePole(0.002, r);

    autoGain.set(r, LoudnessAutoGain::kCompressorAverageSeconds);
    kOut.design(r);
    kRef.design(r);
    needle.set(sampleRate);
    blockCoeff = ParamSmoother::chunkCoef(sampleRate);
    tube.rtBias = RationalTanh(kTubeBias);
    designKey.fill(-1);
    reset();
}

void HexvanDSP::reset() {
    for (auto& h : halfband)
        h.reset();
    for (auto& d : outDc)
        d.reset();
    for (auto& c : cond)
        c.reset();
    for (auto& ch : state)
        for (auto& s : ch)
            s = {0.0, 0.0};
    std::fill(rmsRing.begin(), rmsRing.end(), 0.0f);
    rmsSum = 0.0;
    rmsIndex = 0;
    envelope = fastGr = slowGr = grDb = 0.0f;
    compressorGain = 1.0f;
    autoGain.reset();
    kOut.reset();
    kRef.reset();
    needle.reset();
    started = false;
}

void HexvanDSP::smoothBlock(const Controls& t, bool& changed) {
    ParamSmoother::advanceChunk(smooth.outputDb, t.outputDb, blockCoeff);
    ParamSmoother::advanceChunk(smooth.mixAmount, t.mixAmount, blockCoeff);
    ParamSmoother::advanceChunk(smooth.thresholdDb, t.thresholdDb, blockCoeff);
    ParamSmoother::advanceChunk(smooth.slope, t.slope, blockCoeff);
    for (int s = 0; s < 2; ++s)
        for (int b = 0; b < kBands; ++b) {
            float& g = smooth.gains[s][b];
            const float d = t.gains[s][b] - g;
            if (std::fabs(d) <= kGainMoves) continue;
            g = std::fabs(d) < kGainSnaps ? t.gains[s][b] : g + d * blockCoeff;
            changed = true;
        }
}

HexvanDSP::DesignKey HexvanDSP::keyOf(const HexvanParams& p) const {
    DesignKey k{p.voice, p.mode, p.lowMidQ, p.highMidQ, p.main.hpf};
    for (int b = 0; b < kBands; ++b) {
        k[5 + b] = p.main.freq[b];
        k[11 + b] = p.side.freq[b];
    }
    k[10] = p.side.hpf;
    return k;
}

void HexvanDSP::redesign(const HexvanParams& p) {
    const bool ms = p.mode == 1;
    designSet(sections[0].data(), p.main, smooth.gains[0], p);
    designSet(sections[1].data(), ms ? p.side : p.main, smooth.gains[ms ? 1 : 0], p);
    compDb =
        static_cast<float>(compensationDb(sections[0].data(), ms ? sections[1].data() : nullptr));
    compGain = std::pow(10.0f, compDb / 20.0f);
    redesignPending = false;
}

float HexvanDSP::detect(const float* dry, int n) {
    float meanSquare = 0.0f;
    for (int c = 0; c < n; ++c)
        meanSquare += dry[c] * dry[c];
    meanSquare /= static_cast<float>(n);
    float& slot = rmsRing[static_cast<size_t>(rmsIndex)];
    rmsSum += static_cast<double>(meanSquare) - slot;
    slot = meanSquare;
    if (++rmsIndex == static_cast<int>(rmsRing.size())) rmsIndex = 0;
    const float mean =
        static_cast<float>(std::max(0.0, rmsSum) / static_cast<double>(rmsRing.size()));
    envelope += (mean - envelope) * envCoeff;
    return envelope;
}

void HexvanDSP::runInternal(float* x, int n, bool ms, const HexvanParams& p, float comp01,
                            float a01, float condK) {
    const bool autoOn = p.autoGain >= 0.5f;
    float v[kMaxChannels] = {x[0], n > 1 ? x[1] : 0.0f};
    if (ms) {
        v[0] = (x[0] + x[1]) * 0.5f;
        v[1] = (x[0] - x[1]) * 0.5f;
    }
    for (int c = 0; c < n; ++c) {
        float y = v[c];
        for (int k = 0; k < kSections; ++k)
            y = sections[c][k].process(y, state[c][k][0], state[c][k][1]);
        v[c] = autoOn ? y * compGain : y;
    }
    float dry[kMaxChannels] = {v[0], v[1]};
    if (ms) {
        dry[0] = v[0] + v[1];
        dry[1] = v[0] - v[1];
    }

    // Compressor: stereo-linked gain from the RMS envelope.
    const float env = detect(dry, n);
    float gr = 0.0f;
    if (comp01 > 0.0f) {
        const float level = 10.0f * log10Approx(std::max(1e-12f, 2.0f * env));
        const float over = level - smooth.thresholdDb;
        if (over < -kKneeHalfWidth)
            gr = 0.0f;
        else if (over <= kKneeHalfWidth)
            gr = -smooth.slope * (over + kKneeHalfWidth) * (over + kKneeHalfWidth) /
                 (4.0f * kKneeHalfWidth);
        else
            gr = -smooth.slope * over;
        gr = std::max(gr, kMaxReductionDb);
    }
    fastGr += (gr - fastGr) * (fastGr > gr ? fastAttack : fastRelease);
    slowGr += (gr - slowGr) * (slowGr > gr ? slowAttack : slowRelease);
    grDb += (std::min(fastGr, slowGr) - grDb) * grCoeff;
    if (comp01 <= 0.0f && grDb > kCompressorRestDb) fastGr = slowGr = grDb = 0.0f;
    compressorGain = dbToGainApprox(grDb);

    // Analog stage and MIX, then the loudness match against `dry`.
    float sumOut = 0.0f, sumRef = 0.0f;
    for (int c = 0; c < n; ++c) {
        const float xc = dry[c] * compressorGain;
        float y = xc;
        if (a01 > 0.0f) y = punch ? tube.process(xc) : cond[c].process(xc, condK);
        x[c] = dry[c] + smooth.mixAmount * (y - dry[c]);
        sumOut += x[c];
        sumRef += dry[c];
    }
    const float kw = kOut.process(sumOut);
    const float kr = kRef.process(sumRef);
    autoGain.measure(kw * kw, kr * kr, std::fabs(kr));
    const float makeup = autoGain.update(autoOn);
    const float g = dbToGainApprox(autoOn ? makeup : makeup + smooth.outputDb);
    for (int c = 0; c < n; ++c)
        x[c] *= g;
}

void HexvanDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const HexvanParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);
    const bool ms = p.mode == 1 && n == 2;

    const float comp01 = std::clamp(p.comp, 0.0f, 10.0f) / 10.0f;
    const float a01 = std::clamp(p.analog, 0.0f, 100.0f) / 100.0f;
    Controls target;
    target.thresholdDb = -6.0f - 24.0f * comp01;
    target.slope = 1.0f - 1.0f / (1.5f + 2.5f * comp01);
    target.outputDb = std::clamp(p.output, -12.0f, 12.0f);
    target.mixAmount = std::clamp(p.mix, 0.0f, 100.0f) / 100.0f;
    for (int b = 0; b < kBands; ++b) {
        target.gains[0][b] = p.main.gain[b];
        target.gains[1][b] = p.side.gain[b];
    }
    tube.set(kTubeDrive, kTubeAnalogFactor, a01);
    const float condK = 1.0f + 2.2f * a01;
    punch = p.voice == 1;

    if (!started) {
        smooth = target;
        started = true;
        redesignPending = true;
    }

    for (int start = 0; start < frames; start += kBlock) {
        const int len = std::min(kBlock, frames - start);
        bool changed = false;
        smoothBlock(target, changed);
        const DesignKey key = keyOf(p);
        if (key != designKey) {
            designKey = key;
            redesign(p);
        } else if (changed || redesignPending) {
            redesign(p);
        }

        for (int i = start; i < start + len; ++i) {
            float s0[kMaxChannels] = {}, s1[kMaxChannels] = {};
            for (int c = 0; c < n; ++c)
                std::tie(s0[c], s1[c]) = halfband[c].up(finiteOrZero(in[c][i]));
            runInternal(s0, n, ms, p, comp01, a01, condK);
            runInternal(s1, n, ms, p, comp01, a01, condK);
            for (int c = 0; c < n; ++c)
                out[c][i] = outDc[c].process(halfband[c].down(s0[c], s1[c]));
            needle.step(compressorGain);
        }
    }
}

} // namespace orv
