#include "plugins/colour/Glimra/GlimraDSP.h"

#include "framework/dsp/CookbookBiquad.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/MeterConversions.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using namespace glimra;

// Band gain at full drive and reference level factor, in dB, by band.
constexpr std::array<float, kBands> kMaxDb = {13.0f, 14.0f, 15.0f};
constexpr std::array<float, kBands> kRefDb = {-10.0f, -11.0f, -14.0f};

// The saturation reading's offset and clamp as power ratios: 10^1.1, 10^-3 and 10^0.6.
constexpr float kSatOffset = 12.589254f;
constexpr float kSatFloor = 1e-3f;
constexpr float kSatCeiling = 3.9810717f;

// A control clamped to its parameter's range; NaN reads as `ifNaN`.
float ranged(float v, Param id, float ifNaN) {
    return v == v ? clampToRange(kParams[id], v) : ifNaN;
}

// Two float lanes added in float.
Double2 floatSum(Double2 a, Double2 b) {
    return __builtin_convertvector(
        __builtin_convertvector(a, Float2) + __builtin_convertvector(b, Float2), Double2);
}

} // namespace

void GlimraDSP::Unit::design(double freq, double rate, int which) {
    band = which;
    maxDb = kMaxDb[std::clamp(which, 0, kBands - 1)];
    refDb = kRefDb[std::clamp(which, 0, kBands - 1)];
    level = std::pow(10.0f, refDb / 20.0f);
    // Two equal Butterworth sections per half make a fourth-order Linkwitz-Riley split whose
    // halves sum to an allpass.
    const Biquad lp = cookbook::lowPass(freq, kSectionQ, rate);
    const Biquad hp = cookbook::highPass(freq, kSectionQ, rate);
    for (BiquadPair<>* s : {&sigLp1, &sigLp2, &refLp1, &refLp2})
        s->setCoefs(lp);
    for (BiquadPair<>* s : {&sigHp1, &sigHp2, &refHp1, &refHp2})
        s->setCoefs(hp);
}

void GlimraDSP::Unit::reset() {
    for (BiquadPair<>* s : {&sigLp1, &sigLp2, &sigHp1, &sigHp2, &refLp1, &refLp2, &refHp1, &refHp2})
        s->reset();
    for (Exciter& e : exciter) {
        e.reset();
        e.ms = kMeanSquareStart;
    }
}

float GlimraDSP::Unit::excess(float drive) const {
    return std::pow(10.0f, maxDb * std::pow(drive, 0.6f) / 20.0f) - 1.0f;
}

void GlimraDSP::Unit::reference(const std::array<Double2, kChunk2x>& from,
                                std::array<Double2, kChunk2x>& to, Channels& in, Channels& hp,
                                int n) {
    // The sections in locals for the run: they cannot alias the samples, so their states stay
    // in registers.
    BiquadPair<> lp1 = refLp1, lp2 = refLp2, hp1 = refHp1, hp2 = refHp2;
    for (int i = 0; i < n; ++i) {
        const Double2 r = from[i];
        const Double2 low = lp2.process(lp1.process(r));
        const Double2 high = hp2.process(hp1.process(r));
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            in[ch][i] = static_cast<float>(r[ch]);
            hp[ch][i] = static_cast<float>(high[ch]);
        }
        to[i] = floatSum(low, high);
    }
    refLp1 = lp1;
    refLp2 = lp2;
    refHp1 = hp1;
    refHp2 = hp2;
}

void GlimraDSP::Unit::signal(const std::array<Double2, kChunk2x>& from,
                             std::array<Double2, kChunk2x>& to, int channels, const Channels& add,
                             bool on, int n) {
    BiquadPair<> lp1 = sigLp1, lp2 = sigLp2, hp1 = sigHp1, hp2 = sigHp2;
    for (int i = 0; i < n; ++i) {
        const Double2 s = from[i];
        const Double2 low = lp2.process(lp1.process(s));
        const Double2 high = hp2.process(hp1.process(s));
        Double2 y = floatSum(low, high);
        if (on)
            for (int ch = 0; ch < channels; ++ch)
                y[ch] = static_cast<float>(y[ch]) + add[ch][i];
        to[i] = y;
    }
    sigLp1 = lp1;
    sigLp2 = lp2;
    sigHp1 = hp1;
    sigHp2 = hp2;
}

// Built for 256-bit vectors too: the additions take eight samples at a time there.
ORV_SIMD_CLONES void GlimraDSP::Unit::excite(int channels, const Channels& hp, const Channels& x,
                                             Channels& add, int n, bool on, float k) {
    // The followers run sample by sample, both channels' in one loop so that their chains
    // overlap; the additions depend only on each sample's follower values, so they are computed
    // in a second loop that the compiler can vectorise.
    Exciter e0 = exciter[0], e1 = exciter[1];
    Channels env, rms;
    const auto follow = [&](Exciter& e, int c, int i) {
        e.track(hp[c][i], x[c][i]);
        env[c][i] = e.env;
        rms[c][i] = e.ms;
    };
    if (channels > 1) {
        for (int i = 0; i < n; ++i) {
            follow(e0, 0, i);
            follow(e1, 1, i);
        }
    } else {
        for (int i = 0; i < n; ++i)
            follow(e0, 0, i);
    }
    exciter[0] = e0;
    exciter[1] = e1;
    if (!on) return;
    for (int c = 0; c < channels; ++c) {
        sqrts(rms[c].data(), rms[c].data(), n); // the mean squares' roots, vectorised
        for (int i = 0; i < n; ++i)
            add[c][i] = Exciter::added(hp[c][i], env[c][i], rms[c][i], k, level);
    }
}

GlimraDSP::GlimraDSP() {
    prepare(48000.0f);
}

void GlimraDSP::prepare(float sampleRate) {
    frame.prepare(sampleRate);
    const double rate2x = frame.rate2x;
    for (Unit& u : units)
        for (Exciter& e : u.exciter)
            e.set(rate2x);
    satCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.3 * rate2x)));
    needle.set(sampleRate);
    designedFreq.fill(-1);
    reset();
}

void GlimraDSP::reset() {
    frame.reset();
    for (Unit& u : units)
        u.reset();
    satDiff = kDiffFloor;
    satDry = kDryStart;
    needle.reset();
}

float GlimraDSP::saturationDb() const {
    return needleDb(needle.pos);
}

// Constants of one chunk.
struct GlimraDSP::Chunk {
    bool autoOn;
    float inGain;
    std::array<bool, kBands> on; // the band adds its exciter's output
    std::array<float, kBands> k; // excess gain per band
};

void GlimraDSP::process(const float* const* in, float* const* out, int channels, int frames,
                        const GlimraParams& p) {
    if (channels <= 0 || frames <= 0) return;
    const int nch = std::min(channels, kMaxChannels);

    const std::array<int, kBands> freq = {p.lowFreq, p.midFreq, p.highFreq};
    for (int b = 0; b < kBands; ++b) {
        const int index = std::clamp(freq[b], 0, kFreqPositions - 1);
        if (index == designedFreq[b]) continue;
        units[b].design(1000.0 * kBandKhz[kFreqPositions * b + index], frame.rate2x, b);
        designedFreq[b] = index;
    }

    // NaN and negative drives count as 0.
    const std::array<float, kBands> drive = {0.1f * ranged(p.lowDrive, kLowDrive, 0.0f),
                                             0.1f * ranged(p.midDrive, kMidDrive, 0.0f),
                                             0.1f * ranged(p.highDrive, kHighDrive, 0.0f)};
    const float levelIn = ranged(p.levelIn, kLevelIn, 0.0f);
    const float levelOut = ranged(p.levelOut, kLevelOut, 0.0f);
    const float mix = ranged(p.mix, kMix, 100.0f) / 100.0f;
    Chunk c{};
    c.autoOn = p.autoGain >= 0.5f;

    if (!frame.primed) {
        driveSm = drive;
        levelInSm = levelIn;
        levelOutSm = levelOut;
        mixSm = mix;
        frame.primed = true;
    }

    frame.forEachChunk(in, nch, frames, [&](int start, int length) {
        const float s = frame.smoothCoef;
        for (int b = 0; b < kBands; ++b)
            ParamSmoother::advanceChunk(driveSm[b], drive[b], s);
        ParamSmoother::advanceChunk(levelInSm, levelIn, s);
        ParamSmoother::advanceChunk(levelOutSm, levelOut, s);
        ParamSmoother::advanceChunk(mixSm, mix, s);
        c.inGain = std::pow(10.0f, levelInSm / 20.0f);
        for (int b = 0; b < kBands; ++b) {
            c.on[b] = driveSm[b] > kDriveOff;
            c.k[b] = units[b].excess(driveSm[b]);
        }
        runChunk(out, nch, start, length, c);
    });
}

void GlimraDSP::runChunk(float* const* out, int nch, int start, int length, const Chunk& c) {
    // Both channels' half-band pairs and DC blockers side by side for the chunk.
    const lanes::Objects<HalfbandOversampler2x> halfbands = {
        &frame.halfband[0], nch > 1 ? &frame.halfband[1] : nullptr, nullptr, nullptr};
    const lanes::Objects<DcBlocker> blockers = {&frame.dc[0], nch > 1 ? &frame.dc[1] : nullptr,
                                                nullptr, nullptr};
    lanes::HalfbandLanes halfband;
    lanes::DcBlockerLanes dc;
    halfband.load(halfbands);
    dc.load(blockers, frame.dc[0].r);

    const int n2 = 2 * length;
    std::array<lanes::Vec, Oversampled2x::kChunkFrames> x, s0, s1;
    for (int i = 0; i < length; ++i) {
        x[i] = lanes::splat(0.0f);
        for (int ch = 0; ch < nch; ++ch)
            x[i][ch] = frame.chunkIn[ch][i] * c.inGain;
    }
    halfband.upBlock(x.data(), s0.data(), s1.data(), length);
    for (int i = 0; i < length; ++i) {
        run2x[2 * i] = Double2{s0[i][0], s0[i][1]};
        run2x[2 * i + 1] = Double2{s1[i][0], s1[i][1]};
    }

    // The reference through the three bands, keeping what drives each band's exciter; one pass
    // over the run per band, so that the bands' recursions overlap from sample to sample.
    for (int b = 0; b < kBands; ++b)
        units[b].reference(b == 0 ? run2x : refEnd, refEnd, bandIn[b], bandHp[b], n2);

    // Each band excites the clean reference's high half, not the already excited signal.
    for (int b = 0; b < kBands; ++b)
        units[b].excite(nch, bandHp[b], bandIn[b], bandAdd[b], n2, c.on[b], c.k[b]);

    // The signal through the three bands with their exciters' additions, one pass per band.
    for (int b = 0; b < kBands; ++b)
        units[b].signal(b == 0 ? run2x : sigRun, sigRun, nch, bandAdd[b], c.on[b], n2);

    // The blend and the saturation averages; the power ratio the needle reads once per host
    // sample.
    std::array<float, Oversampled2x::kChunkFrames> ratio;
    for (int n = 0; n < n2; ++n) {
        const Double2 sig = sigRun[n];
        const Double2 ref = refEnd[n];
        Double2 mixed{};
        float pDiff = 0.0f, pDry = 0.0f;
        for (int ch = 0; ch < nch; ++ch) {
            const auto r = static_cast<float>(ref[ch]);
            const float d = static_cast<float>(sig[ch]) - r;
            mixed[ch] = r + d * mixSm;
            pDiff += d * d;
            pDry += r * r;
        }
        sigRun[n] = mixed;
        satDiff += (pDiff - satDiff) * satCoef;
        satDry += (pDry - satDry) * satCoef;
        if (n % 2 == 1)
            ratio[n / 2] = std::max(kDiffFloor, satDiff) / std::max(kDryFloor, satDry) * kSatOffset;
    }

    std::array<float, kChunk2x> gains;
    frame.outputGains(refEnd.data(), sigRun.data(), n2, nch, c.autoOn, levelInSm, levelOutSm,
                      gains.data());
    for (int n = 0; n < n2; ++n)
        for (int ch = 0; ch < nch; ++ch)
            run2x[n][ch] = static_cast<float>(sigRun[n][ch]) * gains[n];

    // The decimator and the saturation needle, once per host sample.
    const auto toLanes = [](Double2 v) {
        return lanes::Vec{static_cast<float>(v[0]), static_cast<float>(v[1]), 0.0f, 0.0f};
    };
    for (int k = 0; k < length; ++k) {
        s0[k] = toLanes(run2x[2 * k]);
        s1[k] = toLanes(run2x[2 * k + 1]);
    }
    halfband.downBlock(s0.data(), s1.data(), s0.data(), length);
    for (int k = 0; k < length; ++k) {
        const lanes::Vec y = dc.process(s0[k]);
        for (int ch = 0; ch < nch; ++ch)
            out[ch][start + k] = y[ch];
        // 10^(reading / 20) without the logarithm: the square root of the clamped power ratio.
        needle.step(std::sqrt(std::clamp(ratio[k], kSatFloor, kSatCeiling)));
    }
    halfband.store(halfbands);
    dc.store(blockers);
}

} // namespace orv
