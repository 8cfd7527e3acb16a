#include "plugins/colour/Glimra/GlimraDSP.h"

#include "framework/dsp/CookbookBiquad.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/MeterConversions.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

[[gnu::always_inline]] inline Float2 lowHalf(Float4 y) {
    return __builtin_shufflevector(y, y, 0, 1);
}
[[gnu::always_inline]] inline Float2 highHalf(Float4 y) {
    return __builtin_shufflevector(y, y, 2, 3);
}

// The two samples at p twice over, {p[0], p[1], p[0], p[1]}: a split's input, both halves of
// it. Loaded as one double and repeated, which keeps them out of the integer registers.
[[gnu::always_inline]] inline Float4 twiceAt(const float* p) {
    double pair;
    __builtin_memcpy(&pair, p, sizeof pair);
    return std::bit_cast<Float4>(Double2{pair, pair});
}

// The sum of a split's halves y, twice over: the next band's input.
[[gnu::always_inline]] inline Float4 halvesSum(Float4 y) {
    return __builtin_shufflevector(y, y, 0, 1, 0, 1) + __builtin_shufflevector(y, y, 2, 3, 2, 3);
}

// Runs x = step(b, i, x) for the three bands b and every sample i < n (at least 2), band b taking
// sample i - b in the same round as band 0 takes sample i: each band waits only for the previous
// band's output of the sample, handed on in a register, so the three bands' recursions overlap
// within a round. Band 0's step reads its own input; the x it is given is not used.
template <class Step> [[gnu::always_inline]] inline void skewedBands(int n, Step&& step) {
    static_assert(kBands == 3);
    Float4 out0 = step.template operator()<0>(0, Float4{});
    Float4 next0 = step.template operator()<0>(1, Float4{});
    Float4 out1 = step.template operator()<1>(0, out0);
    out0 = next0;
    for (int i = 2; i < n; ++i) {
        next0 = step.template operator()<0>(i, Float4{});
        const Float4 next1 = step.template operator()<1>(i - 1, out0);
        step.template operator()<2>(i - 2, out1);
        out0 = next0;
        out1 = next1;
    }
    const Float4 last1 = step.template operator()<1>(n - 1, out0);
    step.template operator()<2>(n - 2, out1);
    step.template operator()<2>(n - 1, last1);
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

// Built for 256-bit vectors too: the additions take eight values at a time there. Its
// instructions are scheduled before registers are allocated, which interleaves the independent
// chains of the run's groups of values.
ORV_SIMD_CLONES __attribute__((optimize("schedule-insns", "sched-pressure"))) void
GlimraDSP::Unit::add(const float* hp, const float* env, float* ms, float* out, int n,
                     float k) const {
    Exciter::addedRun(hp, env, ms, out, n, k, level);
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
        c.inGain = inGain.at(levelInSm, [](float db) { return std::pow(10.0f, db / 20.0f); });
        for (int b = 0; b < kBands; ++b) {
            c.on[b] = driveSm[b] > kDriveOff;
            c.k[b] = excess[b].at(driveSm[b], [&](float d) { return units[b].excess(d); });
        }
        runChunk(out, nch, start, length, c);
    });
}

// Built for 256-bit vectors with fused multiply-adds too: each split's four lanes are one vector
// there, and each section's recursion steps are fused.
ORV_FMA_CLONES void GlimraDSP::referencePasses(int n) {
    Split s0 = units[0].referenceSplit(), s1 = units[1].referenceSplit(),
          s2 = units[2].referenceSplit();
    skewedBands(
        n, [&]<int b>(int i, Float4 r) __attribute__((always_inline)) {
            Split& split = b == 0 ? s0 : b == 1 ? s1 : s2;
            if constexpr (b == 0) r = twiceAt(&in2x[2 * i]);
            storeFloats(&bandIn[b][2 * i], lowHalf(r));
            const Float4 y = split.process(r);
            storeFloats(&bandHp[b][2 * i], highHalf(y));
            const Float4 sum = halvesSum(y);
            if constexpr (b + 1 == kBands) storeFloats(&refEnd[2 * i], lowHalf(sum));
            return sum;
        });
    units[0].keepReference(s0);
    units[1].keepReference(s1);
    units[2].keepReference(s2);
}

// Built for 256-bit vectors too: the followers of every band and channel are the lanes of one
// vector there.
ORV_SIMD_CLONES void GlimraDSP::excitePasses(int nch, int n, const Chunk& c) {
    // The followers sample by sample, lane 2 b + ch following band b's channel ch, so that their
    // chains overlap; the additions depend only on each sample's follower values, so they are
    // computed afterwards, band by band, in loops the compiler vectorises. A mono run also follows
    // the second channels' lanes (on values it does not use) and keeps their state as it was.
    constexpr int kLanes = kBands * kMaxChannels;
    static_assert(kLanes <= 6);
    const auto lane = [&](auto field) {
        Float8 v{};
        for (int j = 0; j < kLanes; ++j)
            v[j] = field(units[j / kMaxChannels].exciter[j % kMaxChannels]);
        return v;
    };
    Float8 env = lane([](const Exciter& e) { return e.env; });
    Float8 ms = lane([](const Exciter& e) { return e.ms; });
    const Float8 attack = lane([](const Exciter& e) { return e.attack; });
    const Float8 release = lane([](const Exciter& e) { return e.release; });
    const Float8 msCoef = lane([](const Exciter& e) { return e.msCoef; });
    const auto gather =
        [](const std::array<Pairs, kBands>& from, int i) __attribute__((always_inline)) {
        const Float4 low = __builtin_shufflevector(loadFloats<Float2>(&from[0][2 * i]),
                                                   loadFloats<Float2>(&from[1][2 * i]), 0, 1, 2, 3);
        const Float4 high =
            __builtin_shufflevector(loadFloats<Float2>(&from[2][2 * i]), Float2{}, 0, 1, 2, 3);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    };
    const auto scatter =
        [](std::array<Pairs, kBands> & to, int i, Float8 v) __attribute__((always_inline)) {
        storeFloats(&to[0][2 * i], __builtin_shufflevector(v, v, 0, 1));
        storeFloats(&to[1][2 * i], __builtin_shufflevector(v, v, 2, 3));
        storeFloats(&to[2][2 * i], __builtin_shufflevector(v, v, 4, 5));
    };
    for (int i = 0; i < n; ++i) {
        Exciter::follow(env, ms, gather(bandHp, i), gather(bandIn, i), attack, release, msCoef);
        scatter(bandEnv, i, env);
        scatter(bandMs, i, ms);
    }
    for (int b = 0; b < kBands; ++b) {
        for (int ch = 0; ch < nch; ++ch) {
            units[b].exciter[ch].env = env[kMaxChannels * b + ch];
            units[b].exciter[ch].ms = ms[kMaxChannels * b + ch];
        }
        if (c.on[b])
            units[b].add(bandHp[b].data(), bandEnv[b].data(), bandMs[b].data(), bandAdd[b].data(),
                         kMaxChannels * n, c.k[b]);
    }
}

// Built for 256-bit vectors too, as the reference's passes.
ORV_FMA_CLONES void GlimraDSP::signalPasses(int nch, int n, const Chunk& c) {
    // The first band's signal crossover takes the same input as its reference crossover, with the
    // same coefficients and, since both start cleared, the same states: its output is the
    // reference's, kept as the reference's second band input. So it is not run; its states are
    // set to the reference's at the end.
    Split s1 = units[1].signalSplit(), s2 = units[2].signalSplit();
    // The lanes of the channels that take their band's addition.
    using Int4 = std::int32_t __attribute__((vector_size(16)));
    const std::int32_t second = nch > 1 ? -1 : 0;
    const Int4 live = {-1, second, -1, second};
    skewedBands(
        n, [&]<int b>(int i, Float4 x) __attribute__((always_inline)) {
            Float4 sum;
            if constexpr (b == 0)
                sum = twiceAt(&bandIn[1][2 * i]);
            else
                sum = halvesSum((b == 1 ? s1 : s2).process(x));
            if (c.on[b]) sum = live ? sum + twiceAt(&bandAdd[b][2 * i]) : sum;
            if constexpr (b + 1 == kBands) storeFloats(&sigEnd[2 * i], lowHalf(sum));
            return sum;
        });
    units[0].signalFollowsReference();
    units[1].keepSignal(s1);
    units[2].keepSignal(s2);
}

ORV_SIMD_CLONES void GlimraDSP::runChunk(float* const* out, int nch, int start, int length,
                                         const Chunk& c) {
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
        storeFloats(&in2x[4 * i], Float2{s0[i][0], s0[i][1]});
        storeFloats(&in2x[4 * i + 2], Float2{s1[i][0], s1[i][1]});
    }

    // Each band excites the clean reference's high half, not the already excited signal.
    referencePasses(n2);
    excitePasses(nch, n2, c);
    signalPasses(nch, n2, c);

    // The blend, in place of the signal, and the powers of the difference and of the reference.
    const int values = kMaxChannels * n2;
    Pairs diffSquare, refSquare;
    for (int j = 0; j < values; ++j) {
        const float r = refEnd[j];
        const float d = sigEnd[j] - r;
        sigEnd[j] = r + d * mixSm;
        diffSquare[j] = d * d;
        refSquare[j] = r * r;
    }
    if (nch < kMaxChannels)
        for (int n = 0; n < n2; ++n)
            sigEnd[kMaxChannels * n + 1] = 0.0f;

    std::array<float, kChunk2x> gains;
    frame.outputGains(refEnd.data(), sigEnd.data(), n2, nch, c.autoOn, levelInSm, levelOutSm,
                      gains.data());

    // The decimator and the saturation needle, once per host sample.
    for (int k = 0; k < length; ++k) {
        const Float2 y0 = loadFloats<Float2>(&sigEnd[4 * k]) * gains[2 * k];
        const Float2 y1 = loadFloats<Float2>(&sigEnd[4 * k + 2]) * gains[2 * k + 1];
        s0[k] = lanes::Vec{y0[0], y0[1], 0.0f, 0.0f};
        s1[k] = lanes::Vec{y1[0], y1[1], 0.0f, 0.0f};
    }
    halfband.downBlock(s0.data(), s1.data(), s0.data(), length);
    // Beside the DC blocker: the saturation averages, and the needle reading their power ratio
    // once per host sample. The three recursions overlap in one loop.
    NeedleBallistics meter = needle; // a local, which the output's stores cannot alias
    Float2 sat = {satDiff, satDry};
    for (int k = 0; k < length; ++k) {
        const lanes::Vec y = dc.process(s0[k]);
        for (int ch = 0; ch < nch; ++ch)
            out[ch][start + k] = y[ch];
        for (int n = 2 * k; n < 2 * k + 2; ++n) {
            Float2 p = {diffSquare[2 * n], refSquare[2 * n]};
            if (nch > 1) p += Float2{diffSquare[2 * n + 1], refSquare[2 * n + 1]};
            sat += (p - sat) * satCoef;
        }
        const float ratio = std::max(kDiffFloor, sat[0]) / std::max(kDryFloor, sat[1]) * kSatOffset;
        // 10^(reading / 20) without the logarithm: the square root of the clamped power ratio.
        meter.step(std::sqrt(std::clamp(ratio, kSatFloor, kSatCeiling)));
    }
    needle = meter;
    satDiff = sat[0];
    satDry = sat[1];
    halfband.store(halfbands);
    dc.store(blockers);
}

} // namespace orv
