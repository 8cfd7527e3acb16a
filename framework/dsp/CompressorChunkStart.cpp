#include "framework/dsp/CompressorChunkStart.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv {

namespace {

constexpr int kChunkFrames = WetDryTail::kMaxFrames;

// out[i] = the largest of 0 and a[c][i] * a[c][i] over the channels (times gain[i] first, when
// given), with the stereo case written out so that it vectorises.
void louderPower(const CompressorChunk::Channels& a, const float* gain, int channels, int len,
                 float* out) {
    const float* a0 = a[0].data();
    const float* a1 = a[1].data();
    if (gain && channels == 2) {
        for (int i = 0; i < len; ++i) {
            const float w0 = a0[i] * gain[i], w1 = a1[i] * gain[i];
            out[i] = std::max(std::max(0.0f, w0 * w0), w1 * w1);
        }
    } else if (gain) {
        for (int i = 0; i < len; ++i) {
            const float w0 = a0[i] * gain[i];
            out[i] = std::max(0.0f, w0 * w0);
        }
    } else if (channels == 2) {
        for (int i = 0; i < len; ++i)
            out[i] = std::max(std::max(0.0f, a0[i] * a0[i]), a1[i] * a1[i]);
    } else {
        for (int i = 0; i < len; ++i)
            out[i] = std::max(0.0f, a0[i] * a0[i]);
    }
}

} // namespace

ORV_SIMD_CLONES void readCompressorInput(const float* const* in, int start, int channels,
                                         int frames, CompressorChunk::Channels& guarded,
                                         float* refPower) {
    const int n = std::clamp(channels, 1, WetDryTail::kMaxChannels);
    const int len = std::min(frames, kChunkFrames);
    const float* in0 = in[0] + start;
    const float* in1 = in[n - 1] + start;
    float* g0 = guarded[0].data();
    float* g1 = guarded[n - 1].data();
    // Both channels guarded and their power taken (louderPower's operations) in one pass, four
    // frames at a time. A mono input runs its channel twice over, into the same buffer.
    auto louder = [](auto a, auto b) {
        const auto a2 = a * a, b2 = b * b;
        const auto m = 0.0f < a2 ? a2 : decltype(a2){}; // std::max(0, a2)
        return m < b2 ? b2 : m;                         // std::max(m, b2)
    };
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        const Float4 a = guardSample(loadFloat4(in0 + i)), b = guardSample(loadFloat4(in1 + i));
        storeFloat4(g0 + i, a);
        storeFloat4(g1 + i, b);
        storeFloat4(refPower + i, louder(a, b));
    }
    for (; i < len; ++i) {
        const float a = guardSample(in0[i]), b = guardSample(in1[i]);
        g0[i] = a;
        g1[i] = b;
        refPower[i] = louder(a, b);
    }
}

ORV_SIMD_CLONES void matchCompressorLoudness(LoudnessAutoGain& matcher, const float* refPower,
                                             int channels, int frames, bool autoOn,
                                             const CompressorMakeup& makeup) {
    const int n = std::clamp(channels, 1, WetDryTail::kMaxChannels);
    const int len = std::min(frames, kChunkFrames);
    std::array<float, kChunkFrames> db;
    if (makeup.weightedBy) {
        matcher.measureWeightedChunk(refPower, makeup.weightedBy, len, autoOn, db.data());
    } else {
        std::array<float, kChunkFrames> outPower, gateAmplitude;
        if (makeup.reducedBy) {
            const float* g = makeup.reducedBy;
            for (int i = 0; i < len; ++i)
                outPower[i] = refPower[i] * g[i] * g[i];
        } else {
            louderPower(*makeup.wet, makeup.wetGain, n, len, outPower.data());
        }
        sqrts(refPower, gateAmplitude.data(), len);
        matcher.measureChunk(outPower.data(), refPower, gateAmplitude.data(), len, autoOn,
                             db.data());
    }
    // The make-up capped (std::min's comparison), plus the control, through the dB law, times
    // the scale: one pass, eight or four at a time; each output gain is written after its inputs
    // are read.
    const float cap = makeup.maxMakeupDb;
    const bool capped = cap < std::numeric_limits<float>::infinity();
    auto gainsAt = [&]<class V>(V made, int at) __attribute__((always_inline)) {
        if (capped) made = made < cap ? made : V{} + cap;
        V g = dbToGainApprox(loadFloats<V>(makeup.control + at) + made);
        if (makeup.scale) g = loadFloats<V>(makeup.scale + at) * g;
        storeFloats(makeup.outGain + at, g);
    };
    int i = 0;
    for (; i + 8 <= len; i += 8)
        gainsAt(loadFloat8(&db[i]), i);
    for (; i + 4 <= len; i += 4)
        gainsAt(loadFloat4(&db[i]), i);
    for (; i < len; ++i) {
        float made = db[i];
        if (capped) made = std::min(cap, made);
        const float g = dbToGainApprox(makeup.control[i] + made);
        makeup.outGain[i] = makeup.scale ? makeup.scale[i] * g : g;
    }
}

} // namespace orv
