#include "plugins/colour/Reelvo/ReelvoDSP.h"

#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;

using namespace reelvo;

// A control clamped to its parameter's range; NaN reads as `ifNaN`.
float ranged(float v, Param id, float ifNaN) {
    return v == v ? clampToRange(kParams[id], v) : ifNaN;
}
// The REC LEVEL, WOW & FLUTTER, NOISE and HEAD BUMP controls: NaN and negative values count as 0.
float fromZero(float v, Param id) {
    return ranged(v, id, 0.0f);
}
int position(int v, Param id) {
    return std::clamp(v, 0, static_cast<int>(kParams[id].maxValue));
}

// Four-point Hermite interpolation between y0 and y1 at t in [0, 1).
float hermite(float ym1, float y0, float y1, float y2, float t) {
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// Sections in series over a run of 2x samples, in place: the same values as each sample through
// each section in turn. The sections are copied into locals for the run and back, so that their
// states stay in registers (the samples cannot alias them).
template <std::size_t K>
void series(const std::array<BiquadPair<>*, K>& sections, Double2* x, int n) {
    std::array<BiquadPair<>, K> local;
    for (std::size_t k = 0; k < K; ++k)
        local[k] = *sections[k];
    for (int i = 0; i < n; ++i) {
        Double2 v = x[i];
        for (BiquadPair<>& q : local)
            v = q.process(v);
        x[i] = v;
    }
    for (std::size_t k = 0; k < K; ++k)
        *sections[k] = local[k];
}

constexpr float kExciterLevel = 0.2f;
constexpr float kLowSatGain = 2.6f;
constexpr float kNeedleGain = 5.623413f; // +15 dB
constexpr float kWidthMax = 0.3f;

} // namespace

// Constants of one call and one chunk.
struct ReelvoDSP::Block {
    int nch;
    bool autoOn;
    float wowDepth;
    float flutterDepth;
    float inGain;
    double drive;
    float driveF;
    double norm;
    float hiss;
    float wowScale;
    float y;  // dropout and crackle activity
    float pC; // crackle chance per channel and 2x sample
    float pD; // dropout chance per 2x sample
    float crackleSize;
    float kx; // exciter gain
    float width;
};

void ReelvoDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const ReelvoParams& p) {
    if (channels <= 0 || frames <= 0) return;
    Block b{};
    b.nch = std::min(channels, kMaxChannels);

    const int speed = position(p.speed, kSpeed);
    const int machine = position(p.machine, kMachine);
    const int bias = position(p.bias, kBias);
    if (speed != designedSpeed || machine != designedMachine || bias != designedBias) {
        design(speed, machine, bias);
        designedSpeed = speed;
        designedMachine = machine;
        designedBias = bias;
        bumpCheck.remember(-1.0f);
    }
    const MachineRow& row = kMachines[machine];
    const SpeedRow& sp = kSpeeds[speed];
    const float calDb = p.cal <= 0 ? -6.0f : (p.cal == 1 ? -3.0f : 0.0f);

    const float rec = fromZero(p.rec, kRecLevel);
    const float recDb = rec <= 5.0f ? (rec - 5.0f) * 2.4f : (rec - 5.0f) * 0.48f;
    const float wowAmt = 0.1f * fromZero(p.wow, kWow);
    const float noiseAmt = 0.1f * fromZero(p.noise, kNoise);
    const float bumpAmt = 0.4f + 0.1f * fromZero(p.bump, kHeadBump);
    const float mix = ranged(p.mix, kMix, 100.0f) / 100.0f;
    const float levelOut = ranged(p.levelOut, kLevelOut, 0.0f);
    const float reproLf = ranged(p.reproLf, kReproLf, 0.0f);
    const float hfDb = ranged(p.reproHf, kReproHf, 0.0f) + 6.0f;

    if (std::fabs(reproLf - reproLfCheck.designedFrom) > 0.01f ||
        std::fabs(hfDb - reproHfCheck.designedFrom) > 0.01f) {
        designReproShelves(reproLf, hfDb);
        reproLfCheck.remember(reproLf);
        reproHfCheck.remember(hfDb);
    }
    b.autoOn = p.autoGain >= 0.5f;

    const float rate2x = frame.rate2x;
    if (!frame.primed) {
        recSm = rec;
        recDbSm = recDb;
        wowAmtSm = wowAmt;
        noiseAmtSm = noiseAmt;
        bumpAmtSm = bumpAmt;
        mixSm = mix;
        levelOutSm = levelOut;
        frame.primed = true;
    }

    const float biasDb = bias == 0 ? 1.5f : (bias == 1 ? 0.0f : -1.5f);
    b.wowDepth = row.wowPct * 0.01f * sp.wowFactor * rate2x / kWowRadPerSecond;
    b.flutterDepth = row.flutterPct * 0.01f * sp.wowFactor * rate2x / kFlutterRadPerSecond;
    b.drive = std::pow(10.0, (row.driveDb + calDb + biasDb) / 20.0);
    b.driveF = static_cast<float>(b.drive);
    b.norm = 1.0 / (b.drive * smallSignalGain);
    b.kx = std::pow(10.0f, row.exciterDb / 20.0f) - 1.0f;

    frame.forEachChunk(in, b.nch, frames, [&](int start, int length) {
        const float c = frame.smoothCoef;
        ParamSmoother::advanceChunk(recDbSm, recDb, c);
        ParamSmoother::advanceChunk(wowAmtSm, wowAmt, c);
        ParamSmoother::advanceChunk(noiseAmtSm, noiseAmt, c);
        ParamSmoother::advanceChunk(recSm, rec, c);
        ParamSmoother::advanceChunk(bumpAmtSm, bumpAmt, c);
        ParamSmoother::advanceChunk(mixSm, mix, c);
        ParamSmoother::advanceChunk(levelOutSm, levelOut, c);

        if (recPeakCheck.due(recSm, 0.02f)) designRecPeak(recSm);
        b.width = kWidthMax * std::clamp((recSm - 5.0f) / 5.0f, 0.0f, 1.0f);
        if (bumpCheck.due(bumpAmtSm, 0.002f)) designBump(speed, machine, bumpAmtSm);

        b.inGain = std::pow(10.0f, recDbSm / 20.0f);
        b.hiss = noiseAmtSm > 0.0001f
                     ? std::pow(10.0f,
                                (row.hissDb - calDb + 30.0f * std::log10(noiseAmtSm) + sp.hissDb) /
                                    20.0f)
                     : 0.0f;
        b.wowScale = std::pow(wowAmtSm, 1.3f);
        b.y = std::pow(std::clamp((wowAmtSm - 0.3f) / 0.7f, 0.0f, 1.0f), 1.3f);
        b.pC = 7.0f * b.y / rate2x;
        b.pD = 0.45f * b.y / rate2x;
        b.crackleSize = 0.6f * b.y + 0.4f;

        runChunk(out, start, length, b);
    });
}

// A chunk runs stage by stage over its 2x samples, each stage a short loop whose recursions
// overlap from sample to sample: the random stage (drift, dropouts, hiss and crackle, which take
// nothing from the signal, so the generator's sequence is that of a sample-by-sample walk), the
// transport, the record path with the core, the playback sections, the blend and output gain, and
// the host-rate end.
void ReelvoDSP::runChunk(float* const* out, int start, int length, const Block& b) {
    const int nch = b.nch;
    const int n2 = 2 * length;
    std::array<std::array<float, Oversampled2x::kChunkFrames>, kMaxChannels> x;
    for (int ch = 0; ch < nch; ++ch)
        for (int k = 0; k < length; ++k)
            x[ch][k] = frame.chunkIn[ch][k] * b.inGain;
    const std::array<const float*, kMaxChannels> upIn{x[0].data(), x[1].data()};
    const std::array<float*, kMaxChannels> upOut{run.in[0].data(), run.in[1].data()};
    frame.upBlock(upIn.data(), upOut.data(), nch, length);

    // Transport modulation, dropouts and noise.
    const float rate2x = frame.rate2x;
    for (int n = 0; n < n2; ++n) {
        for (int m = 0; m < 4; ++m) {
            lfoPhase[m] += lfoStep[m];
            if (lfoPhase[m] >= 1.0f) lfoPhase[m] -= 1.0f;
        }
        drift += (bipolar() - drift) * 1e-05f;
        float d = centre;
        if (b.wowScale != 0.0f) {
            const float wowMod = 0.6f * std::sin(kTwoPiF * lfoPhase[0]) +
                                 0.4f * std::sin(kTwoPiF * lfoPhase[1]) + drift;
            const float flutterMod =
                0.7f * std::sin(kTwoPiF * lfoPhase[2]) + 0.3f * std::sin(kTwoPiF * lfoPhase[3]);
            d = centre + b.wowScale * (b.wowDepth * wowMod + b.flutterDepth * flutterMod);
        }
        run.delay[n] = d;
        if (dropoutCountdown > 0) {
            if (--dropoutCountdown == 0) dropoutTarget = 1.0f;
        } else if (b.y > 0.0f && b.pD > uniform()) {
            dropoutTarget = 1.0f - (0.25f + 0.45f * uniform());
            dropoutCountdown = static_cast<int>((0.04f + 0.11f * uniform()) * rate2x);
        }
        dropoutGain += (dropoutTarget - dropoutGain) * dropoutCoef;
        run.dropout[n] = dropoutGain;

        for (int ch = 0; ch < nch; ++ch) {
            float noise = 0.0f;
            if (b.hiss > 0.0f) {
                float h = bipolar() + bipolar();
                h += bipolar();
                h -= hissHp[ch].process(h);
                noise = hissLp[ch].process(h) * b.hiss;
            }
            if (b.y > 0.0f) {
                float& value = crackle[ch];
                if (b.pC > uniform()) {
                    const float sign = bipolar() < 0.0f ? -1.0f : 1.0f;
                    value =
                        sign * std::pow(10.0f, (16.0f * uniform() - 40.0f) / 20.0f) * b.crackleSize;
                }
                if (value != 0.0f) {
                    const float q = value * (0.6f + 0.4f * bipolar());
                    noise += crackleLp2[ch].process(q - crackleLp1[ch].process(q));
                    value *= crackleDecay;
                    if (std::fabs(value) < 1e-6f) value = 0.0f;
                }
            }
            run.noise[ch][n] = noise;
        }
    }

    // The delay line: the record head writes, the playback head reads at the modulated delay, the
    // dry tap sits at the centre.
    const float lineLength = static_cast<float>(lineMask + 1);
    const int dryOffset = static_cast<int>(centre);
    for (int n = 0; n < n2; ++n) {
        float pos = static_cast<float>(writeIndex) - run.delay[n];
        while (pos < 0.0f)
            pos += lineLength;
        const int i = static_cast<int>(pos);
        const float t = pos - static_cast<float>(i);
        Double2 wet{}, dry{};
        for (int ch = 0; ch < nch; ++ch) {
            float* l = line[ch].data();
            l[writeIndex] = run.in[ch][n];
            wet[ch] = hermite(l[(i - 1) & lineMask], l[i & lineMask], l[(i + 1) & lineMask],
                              l[(i + 2) & lineMask], t);
            dry[ch] = l[(writeIndex - dryOffset) & lineMask];
        }
        run.wet[n] = wet;
        run.dry[n] = dry;
        const float w0 = static_cast<float>(wet[0]);
        levelMs += (w0 * w0 - levelMs) * levelMsCoef;
        if (n % 2 == 1) run.level[n / 2] = levelMs;
        writeIndex = (writeIndex + 1) & lineMask;
    }

    // Record: pre-emphasis, high-frequency saturation, the magnetic core.
    saturateHighs(n2, b);
    tickPairs(core[0], core[1], run.v.data(), n2);
    for (int n = 0; n < n2; ++n)
        run.v[n] = roundToFloat(run.v[n] * b.norm);

    // Playback sections and the exciter's high-pass, a few sections per pass over the run, so
    // that the passes' recursions overlap from sample to sample.
    series<4>({&deEmphasis, &bumpPeak, &bumpDip, &lowCut}, run.v.data(), n2);
    series<4>({&hfLimit1, &hfLimit2, &biasTilt, &reproLfShelf}, run.v.data(), n2);
    series<3>({&reproHfShelf, &presence, &recPeak}, run.v.data(), n2);
    run.hp = run.v;
    series<2>({&exciterHp1, &exciterHp2}, run.hp.data(), n2);

    blend(n2, b);

    // Output gain and noise.
    std::array<float, kChunk2x> gains;
    frame.outputGains(run.dry.data(), run.v.data(), n2, nch, b.autoOn, recDbSm, levelOutSm,
                      gains.data());
    for (int n = 0; n < n2; ++n)
        for (int ch = 0; ch < nch; ++ch)
            run.in[ch][n] = static_cast<float>(run.v[n][ch]) * gains[n] + run.noise[ch][n] * mixSm;

    const std::array<const float*, kMaxChannels> downIn{run.in[0].data(), run.in[1].data()};
    const std::array<float*, kMaxChannels> downOut{out[0] + start,
                                                   nch > 1 ? out[1] + start : nullptr};
    frame.downBlock(downIn.data(), downOut.data(), nch, length);
    for (int k = 0; k < length; ++k) {
        const int i = start + k;
        if (nch == 2) widen(out, i, b.width);
        needle.step(std::sqrt(std::max(0.0f, run.level[k])) * kNeedleGain);
    }
}

// The end of the playback path over a chunk's 2x samples: the exciter (its followers sample by
// sample, then the additions, which depend only on each sample's follower values, in a loop the
// compiler vectorises), the dropouts, the low-band saturation (its split, then the curve,
// vectorised, then the roll-off) and the blend with the dry tap. Built for 256-bit vectors too:
// the vectorised loops take eight samples at a time there.
ORV_SIMD_CLONES void ReelvoDSP::blend(int n2, const Block& b) {
    const int nch = b.nch;
    auto& y = run.y;
    auto& h = run.h;
    auto& env = run.env;
    auto& rms = run.rms;
    // The recursions take both channels in one loop, so that their chains overlap, and run on
    // local copies of the stages, which the runs cannot alias.
    std::array<Exciter, kMaxChannels> ex = exciter;
    std::array<ConditioningStage, kMaxChannels> sat = lowSat, dryRoll = dryStage;
    for (int n = 0; n < n2; ++n)
        for (int ch = 0; ch < nch; ++ch) {
            Exciter& e = ex[ch];
            y[ch][n] = static_cast<float>(run.v[n][ch]);
            h[ch][n] = static_cast<float>(run.hp[n][ch]);
            e.track(h[ch][n], y[ch][n]);
            env[ch][n] = e.env;
            rms[ch][n] = e.ms;
        }
    for (int ch = 0; ch < nch; ++ch) {
        sqrts(rms[ch].data(), rms[ch].data(), n2); // the mean squares' roots, vectorised
        for (int n = 0; n < n2; ++n) {
            const float add = Exciter::added(h[ch][n], env[ch][n], rms[ch][n], b.kx, kExciterLevel);
            y[ch][n] = (y[ch][n] + add) * run.dropout[n];
        }
    }
    for (int n = 0; n < n2; ++n)
        for (int ch = 0; ch < nch; ++ch)
            h[ch][n] = sat[ch].split.process(y[ch][n]); // the low band
    for (int ch = 0; ch < nch; ++ch)
        for (int n = 0; n < n2; ++n)
            y[ch][n] = y[ch][n] + RationalTanh(kLowSatGain * h[ch][n]) / kLowSatGain - h[ch][n];
    for (int n = 0; n < n2; ++n)
        for (int ch = 0; ch < nch; ++ch) {
            const float wet = sat[ch].rollOff(y[ch][n]);
            const float dry = dryRoll[ch].rollOff(static_cast<float>(run.dry[n][ch]));
            run.v[n][ch] = dry + (wet - dry) * mixSm;
        }
    exciter = ex;
    lowSat = sat;
    dryStage = dryRoll;
}

// The record path's high-frequency saturation over a chunk's 2x samples: the split's recursion
// for both channels in one loop, then the curve, vectorised (also for 256-bit vectors).
ORV_SIMD_CLONES void ReelvoDSP::saturateHighs(int n2, const Block& b) {
    const int nch = b.nch;
    auto& x = run.y;
    auto& lp = run.h;
    BiquadPair<> pre = preEmphasis;
    std::array<OnePoleLP, kMaxChannels> split = hfSplit;
    for (int n = 0; n < n2; ++n) {
        const Double2 e = pre.process(run.wet[n]);
        for (int ch = 0; ch < nch; ++ch) {
            x[ch][n] = static_cast<float>(e[ch]);
            lp[ch][n] = split[ch].process(x[ch][n]);
        }
    }
    preEmphasis = pre;
    hfSplit = split;
    for (int ch = 0; ch < nch; ++ch)
        for (int n = 0; n < n2; ++n)
            x[ch][n] = lp[ch][n] + tanhApprox((x[ch][n] - lp[ch][n]) * b.driveF / kHfCeiling) *
                                       kHfCeiling / b.driveF;
    for (int n = 0; n < n2; ++n) {
        Double2 field{};
        for (int ch = 0; ch < nch; ++ch)
            field[ch] = static_cast<double>(x[ch][n]) * b.drive;
        run.v[n] = field;
    }
}

// The width stage at the host rate: the side lifted by its high band and by an allpass-shaped
// copy of the mid as the image narrows.
void ReelvoDSP::widen(float* const* out, int i, float width) {
    const float L = out[0][i], R = out[1][i];
    const float M = 0.5f * (L + R);
    float S = 0.5f * (L - R);
    const float sh = sideHp.process(S, sideHpState[0], sideHpState[1]);
    const float mh =
        midHp.process(ap5800.process(ap2100.process(ap650.process(M, ap650State[0], ap650State[1]),
                                                    ap2100State[0], ap2100State[1]),
                                     ap5800State[0], ap5800State[1]),
                      midHpState[0], midHpState[1]);
    midPow += (M * M - midPow) * powCoef;
    sidePow += (S * S - sidePow) * powCoef;
    if (1.0f + width > 1.0005f) {
        const float mono =
            std::clamp(1.0f - 2.5f * std::sqrt(sidePow / std::max(1e-12f, midPow)), 0.0f, 1.0f);
        S += width * (sh + 1.1f * mono * mh);
        out[0][i] = M + S;
        out[1][i] = M - S;
    }
}

} // namespace orv
