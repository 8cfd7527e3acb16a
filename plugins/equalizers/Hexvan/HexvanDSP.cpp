#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/Lanes.h"
#include "framework/dsp/ParamSmoother.h"
#include "framework/dsp/SimdClones.h"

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

// A record's value held to its parameter's range.
float held(hexvan::Param id, float v) {
    return clampToRange(hexvan::kParams[id], v);
}

// Whether a band gain a difference d from its target moves; a difference not known to be small
// (a non-finite target) moves it.
bool gainMoves(float d) {
    return !(std::fabs(d) <= kGainMoves);
}

float onePole(double seconds, double rate) {
    return static_cast<float>(-std::expm1(-1.0 / (seconds * rate)));
}

// The gain computer on one level (T float) or on the lanes of a vector, the same operations per
// lane: the gain reduction in dB for the detector's mean square `env`, read at a sine's peak,
// with a 10 dB soft knee; 0 while the compressor is off.
template <class T>
[[gnu::always_inline]] inline T kneeReductionDb(T env, float thr, float slope, bool on) {
    const T zero{};
    const T floorLevel = zero + 1e-12f;
    const T twice = 2.0f * env;
    const T level = 10.0f * fastmath::log10(floorLevel < twice ? twice : floorLevel);
    const T over = level - thr;
    const T knee = over + kKneeHalfWidth;
    T gr = over > zero + kKneeHalfWidth ? -slope * over
                                        : -slope * knee * knee / (4.0f * kKneeHalfWidth);
    gr = over < zero - kKneeHalfWidth ? zero : gr;
    const T deepest = zero + kMaxReductionDb;
    return on ? (gr < deepest ? deepest : gr) : zero;
}

// out[j] = f(a[j], b[j], gain[j]) for j < m samples of two lanes: four samples (eight floats)
// at a time, the gains each taken for both lanes, and the rest alone. f takes Float8 or Float2
// values, the same operations in each lane. `out` may be `a` or `b`.
template <class F>
[[gnu::always_inline]] inline void overLanes(const Float2* a, const Float2* b, const float* gain,
                                             Float2* out, int m, F f) {
    int j = 0;
    for (; j + 4 <= m; j += 4) {
        const Float4 g = loadFloat4(gain + j);
        const Float8 gains = __builtin_shufflevector(g, g, 0, 0, 1, 1, 2, 2, 3, 3);
        const Float8 x = loadFloats<Float8>(reinterpret_cast<const float*>(a + j));
        const Float8 y = loadFloats<Float8>(reinterpret_cast<const float*>(b + j));
        storeFloats(reinterpret_cast<float*>(out + j), f(x, y, gains));
    }
    for (; j < m; ++j)
        out[j] = f(a[j], b[j], Float2{gain[j], gain[j]});
}

// M/S: the sum and the difference, each halved, of a sample's two channels.
[[gnu::always_inline]] inline Float2 midSide(Float2 v) {
    const float l = v[0], r = v[1];
    return Float2{(l + r) * 0.5f, (l - r) * 0.5f};
}

// The way back to L/R after the side set, the compensation gain (while on) first.
[[gnu::always_inline]] inline Float2 leftRight(Float2 v, bool autoOn, float gain) {
    const Float2 y = autoOn ? v * gain : v;
    const float mid = y[0], side = y[1];
    return Float2{mid + side, mid - side};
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
    KWeightingFilter weighting;
    weighting.design(r);
    loudnessSections = {weighting.shelf(), weighting.highPass()};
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
    autoGain.reset();
    for (auto& lane : loudnessState)
        std::fill(std::begin(lane), std::end(lane), 0.0);
    needle.reset();
    started = false;
}

// Inlined into process(), so that it runs in the same build as its caller.
[[gnu::always_inline]] inline void HexvanDSP::smoothBlock(const Controls& t, bool& changed) {
    ParamSmoother::advanceChunk(smooth.outputDb, t.outputDb, blockCoeff);
    ParamSmoother::advanceChunk(smooth.mixAmount, t.mixAmount, blockCoeff);
    ParamSmoother::advanceChunk(smooth.thresholdDb, t.thresholdDb, blockCoeff);
    ParamSmoother::advanceChunk(smooth.slope, t.slope, blockCoeff);
    for (int s = 0; s < 2; ++s)
        for (int b = 0; b < kBands; ++b) {
            float& g = smooth.gains[s][b];
            const float d = t.gains[s][b] - g;
            if (!gainMoves(d)) continue;
            g = std::fabs(d) < kGainSnaps ? t.gains[s][b] : g + d * blockCoeff;
            changed = true;
        }
}

bool HexvanDSP::designHolds(const Controls& t, const HexvanParams& p) const {
    if (redesignPending || keyOf(p) != designKey) return false;
    for (int s = 0; s < 2; ++s)
        for (int b = 0; b < kBands; ++b)
            if (gainMoves(t.gains[s][b] - smooth.gains[s][b])) return false;
    return true;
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

void HexvanDSP::equalize(Float2* io, int m, int n, bool ms, bool autoOn) {
    if (n == 2) {
        equalizePair(io, m, ms, autoOn);
        return;
    }
    for (int j = 0; j < m; ++j) {
        float y = io[j][0];
        for (int k = 0; k < kSections; ++k)
            y = sections[0][k].process(y, state[0][k][0], state[0][k][1]);
        io[j][0] = autoOn ? y * compGain : y;
    }
}

// Both channels' sections side by side, each lane as its own chain. In M/S mode the sum and
// difference before them, and the compensation and the way back after them, run in the same
// steps. All m samples run through one cascade, or chunk by chunk while one of its sections
// drains, so that each chunk leaves out what a cascade gathered for it alone would.
ORV_SIMD_CLONES void HexvanDSP::equalizePair(Float2* io, int m, bool ms, bool autoOn) {
    const float gain = compGain;
    for (int done = 0; done < m;) {
        lanes::ActiveCascade<kSections> cascade;
        cascade.gather(sections[0].data(), sections[1].data(), state[0].data()->data(),
                       state[1].data()->data());
        const int len = cascade.draining() ? std::min(kChunk, m - done) : m - done;
        Float2* const x = io + done;
        if (ms) {
            auto toMidSide = [](Float2 v) __attribute__((always_inline)) {
                return midSide(v);
            };
            auto toLeftRight = [ autoOn, gain ](Float2 v) __attribute__((always_inline)) {
                return leftRight(v, autoOn, gain);
            };
            cascade.processBlock(x, len, toMidSide, toLeftRight);
        } else {
            cascade.processBlock(x, len);
            if (autoOn)
                for (int j = 0; j < len; ++j)
                    x[j] *= gain;
        }
        cascade.scatter(state[0].data()->data(), state[1].data()->data());
        done += len;
    }
}

ORV_SIMD_CLONES void HexvanDSP::colour(int at, int m, int n, float a01, float condK, float mix) {
    const Float2* const d = dry.data() + at;
    Float2* const w = wet.data() + at;
    const float* const g = chunkGain.data() + at;
    overLanes(d, d, g, w, m, [](auto x, auto, auto gain) { return x * gain; });
    if (a01 > 0.0f && punch) {
        // The tube keeps no state: both channels' samples in one run.
        float flat[2 * kChunk];
        __builtin_memcpy(flat, w, m * sizeof(Float2));
        tube.processBlock(flat, 2 * m);
        __builtin_memcpy(w, flat, m * sizeof(Float2));
    } else if (a01 > 0.0f) {
        ConditioningStage first = cond[0], second = cond[1];
        if (n > 1) {
            // Both channels' stages in the lanes of one vector, on the chunk's channels apart.
            float l[kChunk], r[kChunk], k[kChunk];
            for (int j = 0; j < m; ++j) {
                l[j] = w[j][0];
                r[j] = w[j][1];
                k[j] = condK;
            }
            const float* const x[2] = {l, r};
            float* const y[2] = {l, r};
            ConditioningStage::processPair(first, second, x, k, y, m);
            for (int j = 0; j < m; ++j)
                w[j] = Float2{l[j], r[j]};
        } else {
            for (int j = 0; j < m; ++j)
                w[j][0] = first.process(w[j][0], condK);
        }
        cond = {first, second};
    }
    overLanes(d, w, g, w, m, [mix](auto x, auto y, auto) { return x + mix * (y - x); });
}

// The compressor, the colour, the loudness weighting and the match over the span's m samples, in
// parts of half a chunk. Each stage keeps its own recurrences and takes its samples in order, a
// few parts behind the stage before it: round r runs the detector on part r, the ballistics on
// part r - 1, the weighting with the needle and the match's gate and averages on part r - 3, and
// the match's slew on part r - 4, sample by sample in one loop, so that their recurrences
// overlap; between the rounds the vector work of each part (the gain computer, the gains, the
// colour, the slew's targets, the make-up) runs on its own.
ORV_SIMD_CLONES void HexvanDSP::dynamics(int m, int n, float comp01, bool autoOn, float a01,
                                         float condK, const Controls* ctl) {
    const double size = static_cast<double>(rmsRing.size());
    const float invN = 1.0f / static_cast<float>(n);
    // The recurrences' states in locals, which the stores to the buffers cannot touch, so that
    // they stay in registers.
    int index = rmsIndex;
    double sum = rmsSum;
    float env = envelope, fast = fastGr, slow = slowGr, applied = grDb;
    const int ringSize = static_cast<int>(rmsRing.size());
    float* const ring = rmsRing.data();
    // Detector: 25 ms running mean square of the channels' mean, then the envelope.
    // The channels' mean squares, each summed from 0 in channel order, four samples at a time
    // ahead of the detector's loop.
    {
        const int whole = m & ~3;
        const Float4 zero{};
        for (int j = 0; j < whole; j += 4) {
            const Float8 v = loadFloats<Float8>(reinterpret_cast<const float*>(dry.data() + j));
            const Float8 sq = v * v;
            const Float4 first = __builtin_shufflevector(sq, sq, 0, 2, 4, 6);
            const Float4 second = __builtin_shufflevector(sq, sq, 1, 3, 5, 7);
            storeFloat4(squares.data() + j,
                        (n > 1 ? (zero + first) + second : zero + first) * invN);
        }
        for (int j = whole; j < m; ++j) {
            float meanSquare = 0.0f;
            for (int c = 0; c < n; ++c)
                meanSquare += dry[j][c] * dry[j][c];
            squares[j] = meanSquare * invN;
        }
    }
    // The ring's side of the running mean ahead of each part: each sample's mean square in for
    // the one the ring held, and the difference of the two in double, four at a time while the
    // part's slots follow each other in the ring, else one at a time.
    alignas(32) std::array<double, kPart> change;
    auto exchange = [&](int from, int len) {
        int k = 0;
        if (len <= ringSize - index) {
            for (; k + 4 <= len; k += 4) {
                const Float4 in = loadFloat4(squares.data() + from + k);
                const Float4 out = loadFloat4(ring + index + k);
                const Double4 d = widen(in) - widen(out);
                __builtin_memcpy(change.data() + k, &d, sizeof d);
                storeFloat4(ring + index + k, in);
            }
            index += k;
            if (index == ringSize) index = 0;
        }
        for (; k < len; ++k) {
            const float meanSquare = squares[from + k];
            float& slot = ring[index];
            change[k] = static_cast<double>(meanSquare) - slot;
            slot = meanSquare;
            if (++index == ringSize) index = 0;
        }
    };
    auto detect = [&](int j, int k) __attribute__((always_inline)) {
        sum += change[k];
        const float mean = static_cast<float>(std::max(0.0, sum) / size);
        env += (mean - env) * envCoeff;
        chunkGain[j] = env;
    };
    // Gain computer, eight levels at a time, with the controls of the chunk of `from` (from and
    // to in one chunk).
    const bool on = comp01 > 0.0f;
    auto computeGains = [&](int from, int to) {
        const float thr = ctl[from / kChunk].thresholdDb, slope = ctl[from / kChunk].slope;
        int j = from;
        for (; j + 8 <= to; j += 8)
            storeFloat8(chunkGain.data() + j,
                        kneeReductionDb(loadFloat8(chunkGain.data() + j), thr, slope, on));
        for (; j < to; ++j)
            chunkGain[j] = kneeReductionDb(chunkGain[j], thr, slope, on);
    };
    // Two-stage ballistics: the deeper of the fast and the slow stage wins.
    auto follow = [&](int j) __attribute__((always_inline)) {
        const float target = chunkGain[j];
        fast += (target - fast) * (fast > target ? fastAttack : fastRelease);
        slow += (target - slow) * (slow > target ? slowAttack : slowRelease);
        applied += (std::min(fast, slow) - applied) * grCoeff;
        if (comp01 <= 0.0f && applied > kCompressorRestDb) fast = slow = applied = 0.0f;
        chunkGain[j] = applied;
    };

    // The output and its reference pass the same K-weighting side by side: the output's and the
    // reference's channel sums in lanes 0 and 1 of the first section, and the first section's
    // outputs of two samples before in lanes 2 and 3 of the second, so that one step of the four
    // lanes runs the first section on sample e + 2 and the second on sample e. Two samples apart,
    // the second section's wait for its input (the rounding to float and back) does not lengthen
    // the step-to-step chain of the first.
    const Biquad& shelf = loudnessSections[0];
    const Biquad& highPass = loudnessSections[1];
    const Double4 b0{shelf.b0, shelf.b0, highPass.b0, highPass.b0};
    const Double4 b1{shelf.b1, shelf.b1, highPass.b1, highPass.b1};
    const Double4 b2{shelf.b2, shelf.b2, highPass.b2, highPass.b2};
    const Double4 a1{shelf.a1, shelf.a1, highPass.a1, highPass.a1};
    const Double4 a2{shelf.a2, shelf.a2, highPass.a2, highPass.a2};
    const double* const so = loudnessState[0];
    const double* const sr = loudnessState[1];
    Double4 s1{so[0], sr[0], so[2], sr[2]};
    Double4 s2{so[1], sr[1], so[3], sr[3]};
    // The output's and the reference's channel sums of len samples from `at`, four samples at a
    // time, each summed from 0 in channel order.
    auto sumChannels = [&](int at, int len) {
        const Float8 zero{};
        int j = at;
        for (; j + 4 <= at + len; j += 4) {
            const Float8 w = loadFloats<Float8>(reinterpret_cast<const float*>(wet.data() + j));
            const Float8 d = loadFloats<Float8>(reinterpret_cast<const float*>(dry.data() + j));
            const Float8 first = __builtin_shufflevector(w, d, 0, 8, 2, 10, 4, 12, 6, 14);
            const Float8 second = __builtin_shufflevector(w, d, 1, 9, 3, 11, 5, 13, 7, 15);
            const Float8 s = zero + first;
            storeFloats(reinterpret_cast<float*>(weighIn.data() + j), n > 1 ? s + second : s);
        }
        for (; j < at + len; ++j) {
            const Float2 first = __builtin_shufflevector(wet[j], dry[j], 0, 2);
            const Float2 second = __builtin_shufflevector(wet[j], dry[j], 1, 3);
            const Float2 s = Float2{0.0f, 0.0f} + first;
            weighIn[j] = n > 1 ? s + second : s;
        }
    };
    // One step of the four lanes. The first section's outputs of samples e and e + 1 wait in
    // `next` and `after` for the second; the second's output is returned.
    Float2 next{}, after{};
    auto weighStep = [&](Float2 in) __attribute__((always_inline)) {
        const Float4 x = __builtin_shufflevector(in, next, 0, 1, 2, 3);
        const Float4 y = __builtin_convertvector(
            sectionStep<Double4>(b0, b1, b2, a1, a2, s1, s2, widen(x)), Float4);
        next = after;
        after = __builtin_shufflevector(y, y, 0, 1);
        return Float2{y[2], y[3]};
    };
    // A step of one section alone: the other's lanes keep their states.
    auto weighHalf = [&](Float2 in, bool firstSection) {
        const Double4 k1 = s1, k2 = s2;
        const Float2 out = weighStep(in);
        s1 = firstSection ? __builtin_shufflevector(s1, k1, 0, 1, 6, 7)
                          : __builtin_shufflevector(k1, s1, 0, 1, 6, 7);
        s2 = firstSection ? __builtin_shufflevector(s2, k2, 0, 1, 6, 7)
                          : __builtin_shufflevector(k2, s2, 0, 1, 6, 7);
        return out;
    };
    // The needle follows the compressor gain once per host frame, after its second sample; it
    // steps beside the weighting, its state in a local.
    NeedleBallistics vu = needle;
    LoudnessMatchSteps match(autoGain, autoOn);
    static_assert(kPart <= LoudnessMatchSteps::kMaxBlock, "a part's places fit its bits of fresh");
    alignas(32) std::array<double, kPart> num{}, den{};
    unsigned fresh = 0; // bit j for place j of a part
    // The weighted output's and reference's powers and the reference's level of sample e, into
    // the gate and the averages in place j of its part.
    auto average = [&](int e, int j, Float2 k) __attribute__((always_inline)) {
        const float kw = k[0], kr = k[1];
        const bool took = match.average(kw * kw, kr * kr, std::fabs(kr), num[j], den[j]);
        fresh |= static_cast<unsigned>(took) << j;
        if (e & 1) vu.step(chunkGain[e]);
    };
    auto weigh = [&](int e, int j) __attribute__((always_inline)) {
        average(e, j, weighStep(weighIn[e + 2]));
    };
    alignas(16) std::array<float, kPart> slewTarget;
    auto slew = [&](int e, int j) __attribute__((always_inline)) {
        match.step(slewTarget[j], makeup.data() + e);
    };

    const int parts = (m + kPart - 1) / kPart;
    // Stage s runs part r - kLag[s] in round r: detector, ballistics, weighting and averages,
    // slew. The weighting's first two samples of the span run ahead of its loop, its last two
    // after it, each section alone.
    constexpr int kStages = 4;
    constexpr int kLag[kStages] = {0, 1, 3, 4};
    for (int r = 0; r < parts + kLag[kStages - 1]; ++r) {
        int from[kStages], len[kStages];
        bool all = true;
        for (int s = 0; s < kStages; ++s) {
            const int q = r - kLag[s];
            from[s] = q * kPart;
            len[s] = q >= 0 && q < parts ? std::min(kPart, m - from[s]) : 0;
        }
        const bool last = len[2] > 0 && from[2] + len[2] == m;
        const int weighLen = last ? len[2] - 2 : len[2];
        for (int s = 0; s < kStages; ++s)
            all = all && len[s] == kPart;
        fresh = 0;
        if (len[0] > 0) exchange(from[0], len[0]);
        if (len[2] > 0 && from[2] == 0) {
            weighHalf(weighIn[0], true);
            weighHalf(weighIn[1], true);
        }
        if (all && !last) {
            for (int j = 0; j < kPart; ++j) {
                detect(from[0] + j, j);
                follow(from[1] + j);
                weigh(from[2] + j, j);
                slew(from[3] + j, j);
            }
        } else {
            for (int j = 0; j < kPart; ++j) {
                if (j < len[0]) detect(from[0] + j, j);
                if (j < len[1]) follow(from[1] + j);
                if (j < weighLen) weigh(from[2] + j, j);
                if (j < len[3]) slew(from[3] + j, j);
            }
        }
        if (len[0] > 0) computeGains(from[0], from[0] + len[0]);
        if (len[1] > 0) {
            dbToGainsApprox<8>(chunkGain.data() + from[1], chunkGain.data() + from[1], len[1]);
            colour(from[1], len[1], n, a01, condK, ctl[from[1] / kChunk].mixAmount);
            sumChannels(from[1], len[1]);
        }
        if (len[2] > 0) {
            if (last) {
                average(m - 2, len[2] - 2, weighHalf(Float2{}, false));
                average(m - 1, len[2] - 1, weighHalf(Float2{}, false));
            }
            match.targets(num.data(), den.data(), fresh, slewTarget.data(), len[2]);
        }
        if (len[3] > 0) {
            float* const g = makeup.data() + from[3];
            if (!autoOn)
                for (int j = 0; j < len[3]; ++j)
                    g[j] += ctl[(from[3] + j) / kChunk].outputDb;
            dbToGainsApprox<8>(g, g, len[3]);
            Float2* const w = wet.data() + from[3];
            overLanes(w, w, g, w, len[3], [](auto x, auto, auto gain) { return x * gain; });
        }
    }
    rmsIndex = index;
    rmsSum = sum;
    envelope = env;
    fastGr = fast;
    slowGr = slow;
    grDb = applied;
    needle = vu;
    double* const to = loudnessState[0];
    double* const tr = loudnessState[1];
    to[0] = s1[0], tr[0] = s1[1], to[2] = s1[2], tr[2] = s1[3];
    to[1] = s2[0], tr[1] = s2[1], to[3] = s2[2], tr[3] = s2[3];
    match.store(autoGain);
}

// The interpolator's chains and the equalizer's one section run in one loop, so that the
// section's recurrence overlaps the chains'.
ORV_SIMD_CLONES bool HexvanDSP::upEqualized(lanes::HalfbandLanes& hb, const float* left,
                                            const float* right, int len, bool ms, bool autoOn) {
    lanes::ActiveCascade<kSections> cascade;
    cascade.gather(sections[0].data(), sections[1].data(), state[0].data()->data(),
                   state[1].data()->data());
    if (cascade.active() != 1 || cascade.draining()) return false;
    const float gain = compGain;
    cascade.run([&](auto& chain) __attribute__((always_inline)) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(chain)>, BiquadPair<1>>) {
            auto eq = [&](lanes::Vec v) __attribute__((always_inline)) {
                const Float2 x = __builtin_shufflevector(v, v, 0, 1);
                if (ms) return leftRight(chain.process(midSide(x)), autoOn, gain);
                const Float2 y = chain.process(x);
                return autoOn ? y * gain : y;
            };
            hb.upRun(
                len,
                [&](int i) __attribute__((always_inline)) {
                    return guardSample(lanes::Vec{left[i], right[i], 0.0f, 0.0f});
                },
                [&](int i, lanes::Vec early, lanes::Vec late) __attribute__((always_inline)) {
                    dry[2 * i] = eq(early);
                    dry[2 * i + 1] = eq(late);
                });
        }
    });
    cascade.scatter(state[0].data()->data(), state[1].data()->data());
    return true;
}

ORV_SIMD_CLONES void HexvanDSP::process(const float* const* in, float* const* out, int channels,
                                        int frames, const HexvanParams& p) {
    if (frames <= 0 || channels <= 0) return;
    const int n = std::min(channels, kMaxChannels);
    const bool ms = p.mode == 1 && n == 2;
    const bool autoOn = p.autoGain >= 0.5f;

    const float comp01 = held(hexvan::kComp, p.comp) / hexvan::kParams[hexvan::kComp].maxValue;
    const float a01 = held(hexvan::kAnalog, p.analog) / 100.0f;
    Controls target;
    target.thresholdDb = -6.0f - 24.0f * comp01;
    target.slope = 1.0f - 1.0f / (1.5f + 2.5f * comp01);
    target.outputDb = held(hexvan::kOutput, p.output);
    target.mixAmount = held(hexvan::kMix, p.mix) / 100.0f;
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

    const lanes::Objects<HalfbandOversampler2x> objs{&halfband[0], n > 1 ? &halfband[1] : nullptr};
    constexpr int kSpanFrames = kSpanChunks * kBlock;
    for (int spanStart = 0; spanStart < frames; spanStart += kSpanFrames) {
        const int spanLen = std::min(kSpanFrames, frames - spanStart);
        const int chunks = (spanLen + kBlock - 1) / kBlock;
        lanes::HalfbandLanes hb;
        hb.load(objs);
        // Each chunk's controls, smoothed and designed in turn. The equalizer runs over all the
        // chunks between two redesigns at once, with the sections of their design.
        std::array<Controls, kSpanChunks> controls;
        int pending = 0; // the first chunk not yet equalized
        auto equalizeUpTo = [&](int chunk) {
            const int from = pending * kChunk, to = std::min(chunk * kBlock, spanLen) * 2;
            if (to > from) equalize(dry.data() + from, to - from, n, ms, autoOn);
            pending = chunk;
        };
        // The whole span up to 2x in one run, each 2x sample's two channels side by side. While
        // the design holds over the whole span and the equalizer has one section to run, the
        // section runs in the same loop.
        const float* const left = in[0] + spanStart;
        const float* const right = n > 1 ? in[1] + spanStart : nullptr;
        const bool equalized =
            n == 2 && designHolds(target, p) && upEqualized(hb, left, right, spanLen, ms, autoOn);
        if (!equalized)
            hb.upRun(
                spanLen,
                [&](int i) __attribute__((always_inline)) {
                    return guardSample(lanes::Vec{left[i], right ? right[i] : 0.0f, 0.0f, 0.0f});
                },
                [&](int i, lanes::Vec early, lanes::Vec late) __attribute__((always_inline)) {
                    dry[2 * i] = __builtin_shufflevector(early, early, 0, 1);
                    dry[2 * i + 1] = __builtin_shufflevector(late, late, 0, 1);
                });
        for (int c = 0; c < chunks; ++c) {
            bool changed = false;
            smoothBlock(target, changed);
            const DesignKey key = keyOf(p);
            if (key != designKey) {
                equalizeUpTo(c);
                designKey = key;
                redesign(p);
            } else if (changed || redesignPending) {
                equalizeUpTo(c);
                redesign(p);
            }
            controls[c] = smooth;
        }
        if (!equalized) equalizeUpTo(chunks);

        // The next stages over the whole span, each chunk with its own controls, so that the
        // recurrences of the detector, the ballistics and the match run on from chunk to chunk.
        dynamics(2 * spanLen, n, comp01, autoOn, a01, condK, controls.data());

        // The span down to the host rate in one run, each output through its channel's DC
        // blocker as it comes, so that the blockers' recurrences overlap the decimator's. The
        // blockers in locals of their own, out of reach of the output stores, so that their states
        // stay in registers.
        const Float2 none{};
        auto twice = [&](int j) __attribute__((always_inline)) {
            lanes::Vec v = __builtin_shufflevector(wet[j], none, 0, 1, 2, 3);
            if (n < 2) v[1] = 0.0f; // a mono run's second lane gets silence
            return v;
        };
        DcBlocker dc0 = outDc[0], dc1 = outDc[1];
        float* const y0 = out[0] + spanStart;
        float* const y1 = n > 1 ? out[1] + spanStart : nullptr;
        const lanes::Vec heldIn = hb.held;
        hb.downRunFrom(
            spanLen,
            [&](int i, lanes::HalfbandLanes::Vec8& v) __attribute__((always_inline)) {
                lanes::HalfbandLanes::downInput(twice(2 * i), i > 0 ? twice(2 * i - 1) : heldIn, v);
            },
            [&](int i, lanes::Vec v) __attribute__((always_inline)) {
                y0[i] = dc0.process(v[0]);
                if (y1) y1[i] = dc1.process(v[1]);
            },
            twice(2 * spanLen - 1));
        outDc = {dc0, dc1};
        hb.store(objs);
    }
}

} // namespace orv
