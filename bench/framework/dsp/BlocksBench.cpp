// The shared DSP blocks in stereo at 48 kHz, 512-frame blocks, each block as the engines run it:
// nanoseconds per stereo frame ("ns_per_stereo_frame", processor time), the block's arithmetic
// floor on this processor ("floor_ns", see ArithmeticFloor.h) and the ratio of the two.
#include "ArithmeticFloor.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/DelayedLoudnessMatch.h"
#include "framework/dsp/DryAligner.h"
#include "framework/dsp/EqPrototypes.h"
#include "framework/dsp/Exciter.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/KWeightingFilter.h"
#include "framework/dsp/LoudnessAutoGain.h"
#include "framework/dsp/NeedleBallistics.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/Shelf1.h"
#include "framework/dsp/SimdClones.h"
#include "framework/dsp/Svf.h"
#include "framework/dsp/TubeStage.h"
#include "framework/dsp/WetDryTail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using orvbench::Cost;
using orvbench::timeStereoFrames;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;
// The engines' chunk: 32 frames at the host rate, 64 samples at twice the rate.
constexpr int kChunk = 32;

using Stereo = std::array<std::vector<float>, 2>;

Stereo testSignal() {
    Stereo x{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (int i = 0; i < kFrames; ++i) {
        x[0][i] = 0.8f * std::sin(0.0573f * i) + 0.1f * std::sin(0.91f * i);
        x[1][i] = 0.7f * std::sin(0.0411f * i) + 0.1f * std::sin(1.13f * i);
    }
    return x;
}

// Runs block(channel, sample) -> float over both channels of every frame.
template <class Block> void eachSample(benchmark::State& state, const Cost& cost, Block block) {
    const Stereo x = testSignal();
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c)
                benchmark::DoNotOptimize(block(c, x[c][i]));
    });
}

// Runs block(in, out) -> void on both channels side by side, frame by frame.
template <class Block> void eachFrame(benchmark::State& state, const Cost& cost, Block block) {
    const Stereo x = testSignal();
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int i = 0; i < kFrames; ++i) {
            float y[2];
            block(x[0][i], x[1][i], y);
            benchmark::DoNotOptimize(y);
        }
    });
}

// Runs step(blocks, x, y, i) for frame i, both channels, over the engines' chunks as their loops
// run the per-sample blocks: both channels in one loop, on a copy of the blocks local to the
// chunk (their states stay in registers through it).
template <class Blocks, class Step>
void chunkLoops(benchmark::State& state, const Cost& cost, Blocks& blocks, Step step) {
    const Stereo x = testSignal();
    Stereo y{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int at = 0; at < kFrames; at += kChunk) {
            Blocks local = blocks;
            for (int i = at; i < at + kChunk; ++i)
                step(local, x, y, i);
            blocks = local;
        }
        benchmark::DoNotOptimize(y[0].data());
        benchmark::DoNotOptimize(y[1].data());
    });
}

// ns per value of f over a run of values (vectorised where the engines vectorise it).
template <class F> double functionNs(F f) {
    std::vector<float> v(4096);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.01f + 0.9f * static_cast<float>(i) / static_cast<float>(v.size());
    std::vector<float> out(v.size());
    double best = 1e30;
    for (int t = 0; t < 20; ++t) {
        const double t0 = orvbench::threadSeconds();
        f(v.data(), out.data(), static_cast<int>(v.size()));
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, (orvbench::threadSeconds() - t0) * 1e9 / v.size());
    }
    return best;
}

double log10Ns() {
    static const double ns = functionNs([](const float* x, float* y, int n) {
        for (int i = 0; i < n; i += 4)
            orv::storeFloat4(y + i, orv::log10Approx(orv::loadFloat4(x + i)));
    });
    return ns;
}
double dbToGainNs() {
    static const double ns = functionNs(orv::dbToGainsApprox);
    return ns;
}
double powNs() {
    static const double ns = functionNs([](const float* x, float* y, int n) {
        for (int i = 0; i < n; ++i)
            y[i] = orv::powApprox(x[i], 0.7f);
    });
    return ns;
}
double tanhNs() {
    static const double ns = functionNs([](const float* x, float* y, int n) {
        for (int i = 0; i < n; ++i)
            y[i] = orv::tanhApprox(x[i]);
    });
    return ns;
}

// The linear-phase oversampler up and down, both channels in the engines' blocks of 32 frames:
// (factor * taps per phase + 1) multiply-adds each way per channel and frame. Rows: through the
// decimator's rows (upRows, downRows), as the engines run a stage that works on each oversampled
// sample alone (the clean limiter's clip); Pair: both channels' upBlock in one call (upBlockPair),
// as Unokey's equalizer runs it; else upBlock and downBlock.
template <class Os, bool Rows, bool Pair = false> void firOversamplerPath(benchmark::State& state) {
    const int L = static_cast<int>(state.range(0));
    std::array<Os, 2> os;
    for (Os& o : os)
        o.design(L);
    const Stereo x = testSignal();
    std::vector<float> up(static_cast<size_t>(Os::kBlock * L));
    float y[Os::kBlock];
    const Cost cost{.floatOps = 2.0 * 2.0 * (L * Os::kTapsPerPhase + 1)};
    std::vector<float> up1(up.size());
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int at = 0; at < kFrames; at += Os::kBlock) {
            if constexpr (Pair) {
                Os::upBlockPair(os[0], os[1], x[0].data() + at, x[1].data() + at, Os::kBlock,
                                up.data(), up1.data());
                os[0].downBlock(up.data(), Os::kBlock, y);
                benchmark::DoNotOptimize(y);
                os[1].downBlock(up1.data(), Os::kBlock, y);
                benchmark::DoNotOptimize(y);
                continue;
            }
            for (int c = 0; c < 2; ++c) {
                if constexpr (Rows) {
                    benchmark::DoNotOptimize(os[c].upRows(x[c].data() + at, Os::kBlock));
                    os[c].downRows(Os::kBlock, y);
                } else {
                    os[c].upBlock(x[c].data() + at, Os::kBlock, up.data());
                    os[c].downBlock(up.data(), Os::kBlock, y);
                }
                benchmark::DoNotOptimize(y);
            }
        }
    });
}
template <class Os> void firOversampler(benchmark::State& state) {
    firOversamplerPath<Os, false>(state);
}
template <class Os> void firOversamplerPair(benchmark::State& state) {
    firOversamplerPath<Os, false, true>(state);
}
template <class Os> void firOversamplerRows(benchmark::State& state) {
    firOversamplerPath<Os, true>(state);
}
BENCHMARK(firOversampler<orv::FirOversamplerT<96, 945, 900>>)->Arg(2);
BENCHMARK(firOversamplerPair<orv::FirOversamplerT<96, 945, 900>>)->Arg(2);
BENCHMARK(firOversampler<orv::FirOversamplerT<32, 920, 900>>)->Arg(4);
BENCHMARK(firOversampler<orv::FirOversamplerT<32, 1005, 700>>)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(firOversamplerRows<orv::FirOversamplerT<32, 920, 900>>)->Arg(4);
BENCHMARK(firOversamplerRows<orv::FirOversamplerT<32, 1005, 700>>)->Arg(2)->Arg(4)->Arg(8);

// Per channel and frame, 24 all-pass sections (a subtraction and a multiply-add each) and the
// decimator's mean; each section's feedback is one multiply-add (y = c x + x1 - c y1), and the
// sections' feedback loops overlap.
constexpr Cost kHalfbandCost{.floatOps = 2.0 * (24 * 2 + 2), .chain = 1.0};

// As the oversampling engines run it: both channels side by side up, then down, over the
// engines' 32-frame chunks.
void halfbandPair(benchmark::State& state) {
    using Hb = orv::HalfbandOversampler2x;
    constexpr int kChunk = 32;
    std::array<Hb, 2> hb;
    const Stereo x = testSignal();
    std::array<std::array<float, 2 * kChunk>, 2> up;
    std::array<std::array<float, kChunk>, 2> y;
    timeStereoFrames(state, kFrames, kHalfbandCost, [&] {
        for (int at = 0; at < kFrames; at += kChunk) {
            Hb::upBlock(hb[0], hb[1], x[0].data() + at, x[1].data() + at, up[0].data(),
                        up[1].data(), kChunk);
            Hb::downBlock(hb[0], hb[1], up[0].data(), up[1].data(), y[0].data(), y[1].data(),
                          kChunk);
            benchmark::DoNotOptimize(y.data());
        }
    });
}
BENCHMARK(halfbandPair);

// The half-band pair and two DC blockers per channel (the conditioning's low-pass is off at
// 48 kHz), both channels' blocks side by side.
void dryAligner(benchmark::State& state) {
    std::array<orv::DryAligner, 2> dry;
    orv::ConditioningStage cond;
    cond.set(70.0, 40000.0, kRate);
    for (auto& d : dry)
        d.prepare(cond, false, cond, true, kRate);
    const Cost cost{.floatOps = kHalfbandCost.floatOps + 2.0 * 2 * 2, .chain = 1.0};
    const Stereo x = testSignal();
    Stereo y{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    timeStereoFrames(state, kFrames, cost, [&] {
        orv::DryAligner::process(dry[0], dry[1], x[0].data(), x[1].data(), y[0].data(), y[1].data(),
                                 kFrames);
        benchmark::DoNotOptimize(y[1].data());
    });
}
BENCHMARK(dryAligner);

// A second-order section in double: five multiply-adds and the two conversions, per channel; its
// feedback (s1 to y, then the next s1 = s2 + b1 x - a1 y) two operations.
constexpr double kSectionOps = 2.0 * 7;
constexpr double kSectionChain = 2.0;

void matchedBiquadPair(benchmark::State& state) {
    orv::Biquad bell;
    const double w = 2.0 * std::numbers::pi * 3000.0;
    const double a = std::pow(10.0, 6.0 / 40.0);
    bell.designMatched({1.0, w * a / 1.4, w * w, 1.0, w / (a * 1.4), w * w}, kRate, 3000.0);
    orv::BiquadPair<> q;
    q.setCoefs(bell);
    eachFrame(state, {.doubleOps = kSectionOps, .chain = kSectionChain},
              [&](float l, float r, float* y) {
                  const orv::Double2 v = q.process(orv::Double2{l, r});
                  y[0] = static_cast<float>(v[0]);
                  y[1] = static_cast<float>(v[1]);
              });
}
BENCHMARK(matchedBiquadPair);

// The equalizers' cascade: bells and shelves from the prototypes, matched, and a cookbook
// all-pass, both channels in the lanes, skewed over the engines' 2x chunks as they run it.
ORV_SIMD_CLONES void runCascade(orv::lanes::ActiveCascade<6>& cascade, orv::Float2* io, int m) {
    cascade.processBlock(io, m);
}

void equalizerCascade(benchmark::State& state) {
    constexpr int kSections = 6;
    std::array<orv::Biquad, kSections> sections;
    orv::eq::designBand(sections[0], 4.0, 100.0, kRate,
                        [](double a, double w) { return orv::eq::lowShelf(a, w, 0.7); });
    orv::eq::designBand(sections[1], -3.0, 400.0, kRate,
                        [](double a, double w) { return orv::eq::peakingBell(a, w, 0.7); });
    orv::eq::designBand(sections[2], 5.0, 2500.0, kRate,
                        [](double a, double w) { return orv::eq::peakingBell(a, w, 1.4); });
    orv::eq::designBand(sections[3], 2.0, 9000.0, kRate,
                        [](double a, double w) { return orv::eq::highShelf(a, w, 0.7); });
    orv::eq::designHighPass3(sections[4], sections[5], 30.0, kRate);
    std::array<double, 2 * kSections> stateL{}, stateR{};
    const Stereo x = testSignal();
    std::vector<orv::Float2> io(kFrames);
    timeStereoFrames(
        state, kFrames, {.doubleOps = kSections * kSectionOps, .chain = kSectionChain}, [&] {
            for (int i = 0; i < kFrames; ++i)
                io[i] = orv::Float2{x[0][i], x[1][i]};
            for (int at = 0; at < kFrames; at += 2 * kChunk) {
                orv::lanes::ActiveCascade<kSections> cascade;
                cascade.gather(sections.data(), sections.data(), stateL.data(), stateR.data());
                runCascade(cascade, io.data() + at, 2 * kChunk);
                cascade.scatter(stateL.data(), stateR.data());
            }
            benchmark::DoNotOptimize(io.data());
        });
}
BENCHMARK(equalizerCascade);

void kWeighting(benchmark::State& state) {
    orv::KWeightingPair k;
    k.design(kRate);
    eachFrame(state, {.doubleOps = 2 * kSectionOps, .chain = kSectionChain},
              [&](float l, float r, float* y) {
                  const orv::Double2 v = k.process(orv::Double2{l, r});
                  y[0] = static_cast<float>(v[0]);
                  y[1] = static_cast<float>(v[1]);
              });
}
BENCHMARK(kWeighting);

void shelf1(benchmark::State& state) {
    std::array<orv::Shelf1, 2> q;
    for (auto& s : q)
        s.design(true, 41.4, 4.0, 0.015, kRate);
    // Its feedback: s to y, then the next s = b1 x - a1 y.
    eachSample(state, {.floatOps = 2.0 * 3, .chain = 2.0},
               [&](int c, float v) { return q[c].process(v); });
}
BENCHMARK(shelf1);

// The gate, the two power averages (double), their ratio's log10 and the make-up's slew; the
// longest feedback is two operations.
constexpr Cost kAutoGainCost{.floatOps = 11, .doubleOps = 7, .divides = 1, .chain = 2.0};

// The gain-reduction-weighted feed as the compressors run it, in its chunk form over their
// chunks (the level-matching engines' feed is the chunk form below): the gate on
// the reference's root (5 and a square root), the output power (2), the gain's dB (3 and a
// log10), the two weighted averages (7), their ratio (2 and a division) and the slew (5).
void loudnessAutoGain(benchmark::State& state) {
    const Stereo x = testSignal();
    std::vector<float> refPower(kFrames), gain(kFrames), makeup(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        refPower[i] = std::max(x[0][i] * x[0][i], x[1][i] * x[1][i]);
        gain[i] = 1.0f / (1.0f + refPower[i]);
    }
    orv::LoudnessAutoGain matcher;
    matcher.set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
    const Cost cost{.floatOps = 24, .divides = 2, .chain = 2.0, .functionNs = log10Ns()};
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int at = 0; at < kFrames; at += kChunk)
            matcher.measureWeightedChunk(refPower.data() + at, gain.data() + at, kChunk, true,
                                         makeup.data() + at);
        benchmark::DoNotOptimize(makeup.data());
    });
}
BENCHMARK(loudnessAutoGain);

// The same feed through the chunk form, in the compressors' chunks (the wet/dry tail's calls).
void loudnessAutoGainChunk(benchmark::State& state) {
    const Stereo x = testSignal();
    std::vector<float> refPower(kFrames), outPower(kFrames), gateAmp(kFrames), makeup(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        refPower[i] = std::max(x[0][i] * x[0][i], x[1][i] * x[1][i]);
        outPower[i] = 0.5f * refPower[i];
        gateAmp[i] = std::sqrt(refPower[i]);
    }
    orv::LoudnessAutoGain gain;
    gain.set(kRate, orv::LoudnessAutoGain::kCompressorAverageSeconds);
    Cost cost = kAutoGainCost;
    cost.functionNs = log10Ns();
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int i = 0; i < kFrames; i += orv::WetDryTail::kMaxFrames)
            gain.measureChunk(outPower.data() + i, refPower.data() + i, gateAmp.data() + i,
                              orv::WetDryTail::kMaxFrames, true, makeup.data() + i);
        benchmark::DoNotOptimize(makeup.data());
    });
}
BENCHMARK(loudnessAutoGainChunk);

// The loudness match of the FIR-oversampled engines in their block form, chunk by chunk as they
// run it: per channel the dry delay and the K-weighting of reference and output, then the sums,
// the auto gain and the gain's dB law.
void delayedLoudnessMatch(benchmark::State& state) {
    const Stereo x = testSignal();
    Stereo wet{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrames; ++i)
            wet[c][i] = 0.5f * x[c][i];
    orv::DelayedLoudnessMatch match;
    match.prepare(kRate);
    Cost cost = kAutoGainCost;
    cost.doubleOps += 2 * 2 * kSectionOps; // two weightings of two sections per channel
    cost.floatOps += 2 * 4;                // squares and sums
    cost.divides += 1;                     // the reference's square root
    cost.chain = std::max(cost.chain, kSectionChain);
    cost.functionNs = log10Ns() + dbToGainNs();
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int at = 0; at < kFrames; at += kChunk) {
            float dry[2][kChunk], gain[kChunk];
            for (int c = 0; c < 2; ++c)
                match.delayBlock(c, x[c].data() + at, dry[c], kChunk);
            const float* refs[2] = {dry[0], dry[1]};
            const float* outs[2] = {wet[0].data() + at, wet[1].data() + at};
            match.gains(refs, outs, 2, kChunk, true, 0.0f, gain);
            benchmark::DoNotOptimize(gain);
        }
    });
}
BENCHMARK(delayedLoudnessMatch);

// The conditioning stage over a chunk in its two-channel form, the form the equalizer's colour
// stage takes (there on up to 64 oversampled samples with one gain; the compressors step it one
// channel and one sample at a time inside their gain loops), here a gain that moves per sample.
ORV_SIMD_CLONES void conditionChunk(std::array<orv::ConditioningStage, 2>& stages,
                                    const float* const x[2], const float* k, float* const y[2],
                                    int len) {
    orv::ConditioningStage::processPair(stages[0], stages[1], x, k, y, len);
}

// Per channel: the split one-pole (4), the low band's rational tanh and its scaling (8 and two
// divisions), the sum (2) and the DC blocker (2); the longest feedback, the split's or the
// blocker's, is one multiply-add.
void conditioning(benchmark::State& state) {
    std::array<orv::ConditioningStage, 2> cond;
    for (auto& s : cond)
        s.set(70.0, 40000.0, kRate);
    const Stereo x = testSignal();
    Stereo y{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> k(kFrames);
    for (int i = 0; i < kFrames; ++i)
        k[i] = 0.3f + 0.0001f * static_cast<float>(i);
    timeStereoFrames(state, kFrames, {.floatOps = 2.0 * 16, .divides = 2.0 * 2, .chain = 1.0}, [&] {
        for (int at = 0; at < kFrames; at += kChunk) {
            const float* in[2] = {x[0].data() + at, x[1].data() + at};
            float* out[2] = {y[0].data() + at, y[1].data() + at};
            conditionChunk(cond, in, k.data() + at, out, kChunk);
        }
        benchmark::DoNotOptimize(y[0].data());
        benchmark::DoNotOptimize(y[1].data());
    });
}
BENCHMARK(conditioning);

// The equalizers' tube over a chunk's 2x samples at once, in its block form.
ORV_SIMD_CLONES void tubeChunk(const orv::TubeStage& tube, float* io, int len) {
    tube.processBlock(io, len);
}

// Per channel: scaling (a division), the rational tanh (7 and a division) and the output's
// scaling (3).
void tubeStage(benchmark::State& state) {
    orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
    tube.set(16.0f, 0.85f, 0.5f);
    const Stereo x = testSignal();
    Stereo y = x;
    timeStereoFrames(state, kFrames, {.floatOps = 2.0 * 10, .divides = 2.0 * 2}, [&] {
        for (int c = 0; c < 2; ++c) {
            std::copy(x[c].begin(), x[c].end(), y[c].begin());
            for (int at = 0; at < kFrames; at += 2 * kChunk)
                tubeChunk(tube, y[c].data() + at, 2 * kChunk);
        }
        benchmark::DoNotOptimize(y[0].data());
        benchmark::DoNotOptimize(y[1].data());
    });
}
BENCHMARK(tubeStage);

void dcBlocker(benchmark::State& state) {
    std::array<orv::DcBlocker, 2> dc;
    for (auto& d : dc)
        d.set(5.0f, static_cast<float>(kRate));
    // Its feedback: r y1 plus x - x1, one multiply-add.
    chunkLoops(state, {.floatOps = 2.0 * 2, .chain = 1.0}, dc,
               [](auto& b, const Stereo& x, Stereo& y, int i) {
                   y[0][i] = b[0].process(x[0][i]);
                   y[1][i] = b[1].process(x[1][i]);
               });
}
BENCHMARK(dcBlocker);

void onePole(benchmark::State& state) {
    std::array<orv::OnePoleLP, 2> lp;
    for (auto& p : lp)
        p.set(2000.0, kRate);
    // Its feedback: the next state (1 - 2 g) state + 2 g x, one multiply-add.
    chunkLoops(state, {.floatOps = 2.0 * 4, .chain = 1.0}, lp,
               [](auto& b, const Stereo& x, Stereo& y, int i) {
                   y[0][i] = b[0].process(x[0][i]);
                   y[1][i] = b[1].process(x[1][i]);
               });
}
BENCHMARK(onePole);

void stateVariableFilter(benchmark::State& state) {
    std::array<orv::Svf, 2> svf;
    for (auto& s : svf)
        s.set(2000.0, kRate);
    // Its longest feedback: ic2eq to v2, then the next ic2eq, two multiply-adds.
    chunkLoops(state, {.floatOps = 2.0 * 10, .chain = 2.0}, svf,
               [](auto& b, const Stereo& x, Stereo& y, int i) {
                   b[0].process(x[0][i]);
                   b[1].process(x[1][i]);
                   y[0][i] = b[0].lp;
                   y[1][i] = b[1].lp;
               });
}
BENCHMARK(stateVariableFilter);

// Per channel: the followers (6), the mean square's root, the addition's scaling (8 and three
// divisions), a power and a tanh.
void exciter(benchmark::State& state) {
    std::array<orv::Exciter, 2> ex;
    for (auto& e : ex)
        e.set(2 * kRate);
    const Cost cost{.floatOps = 2.0 * 14,
                    .divides = 2.0 * 4,
                    .chain = 2.0, // the envelope: its coefficient picked, one multiply-add
                    .functionNs = 2.0 * (powNs() + tanhNs())};
    eachSample(state, cost, [&](int c, float v) { return ex[c].process(v, 0.5f * v, 0.4f, 1.0f); });
}
BENCHMARK(exciter);

// The gain-reduction needle on the louder output sample of each frame.
void needle(benchmark::State& state) {
    const Stereo x = testSignal();
    orv::NeedleBallistics n;
    n.set(kRate);
    const float* out[2] = {x[0].data(), x[1].data()};
    const std::vector<float> gains(kFrames, 0.7f);
    // Its feedback: one multiply-add per frame.
    timeStereoFrames(state, kFrames, {.floatOps = 4, .doubleOps = 8, .chain = 1.0}, [&] {
        orv::stepNeedle(n, gains.data(), out, 2, kFrames, true, orv::kNeedleScale18Db);
        benchmark::DoNotOptimize(n.pos);
    });
}
BENCHMARK(needle);

// The compressors' whole output end: tube stage at 2x between the half-band pair, DC blocker,
// output conditioning and the aligned dry path, mixed.
void wetDryTail(benchmark::State& state) {
    const Stereo x = testSignal();
    orv::WetDryTail tail;
    tail.prepare({.tube = {.drive = 16.0f,
                           .analogFactor = 0.85f,
                           .bias = 0.08f,
                           .rtBias = 0.07984862f,
                           .norm = 1.0056964f},
                  .input = {},
                  .output = {.on = true, .splitHz = 70.0, .rollOffHz = 40000.0}},
                 kRate);
    tail.setAnalog(0.5f);
    const std::vector<float> mix(orv::WetDryTail::kMaxFrames, 0.8f);
    Stereo y{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    // Wet: the half-band pair, two tube stages (at 2x), two DC blockers; dry: the aligner; the mix.
    // The longest feedback loops (the one-pole split's, the blockers', the sections') are one
    // multiply-add each.
    const Cost cost{.floatOps = 2 * kHalfbandCost.floatOps + 2.0 * (2 * 10 + 2 * 2 + 2 * 2 + 3),
                    .divides = 2.0 * 2 * 2,
                    .chain = 1.0};
    timeStereoFrames(state, kFrames, cost, [&] {
        for (int at = 0; at < kFrames; at += orv::WetDryTail::kMaxFrames) {
            const float* wet[2] = {x[0].data() + at, x[1].data() + at};
            float* out[2] = {y[0].data() + at, y[1].data() + at};
            tail.process(wet, wet, mix.data(), out, 2, orv::WetDryTail::kMaxFrames, 0.3f);
            benchmark::DoNotOptimize(y[0].data());
        }
    });
}
BENCHMARK(wetDryTail);

// The processor's own rates the floors come from, as counters (ns per operation and lane).
void machine(benchmark::State& state) {
    const orvbench::MachineRates& m = orvbench::machineRates();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.floatOpNs);
    state.counters["float_op_ns"] = m.floatOpNs;
    state.counters["double_op_ns"] = m.doubleOpNs;
    state.counters["divide_ns"] = m.divideNs;
    state.counters["latency_ns"] = m.latencyNs;
}
BENCHMARK(machine)->Iterations(1);

} // namespace
