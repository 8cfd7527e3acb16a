#include "framework/dsp/CompressorChunkStart.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/InputGuard.h"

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

void readCompressorInput(const float* const* in, int start, int channels, int frames,
                         CompressorChunk::Channels& guarded, float* refPower) {
    const int n = std::clamp(channels, 1, WetDryTail::kMaxChannels);
    const int len = std::min(frames, kChunkFrames);
    for (int c = 0; c < n; ++c)
        guardInput(in[c] + start, guarded[c].data(), len);
    louderPower(guarded, nullptr, n, len, refPower);
}

void matchCompressorLoudness(LoudnessAutoGain& matcher, const float* refPower, int channels,
                             int frames, bool autoOn, const CompressorMakeup& makeup) {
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
    if (makeup.maxMakeupDb < std::numeric_limits<float>::infinity())
        for (int i = 0; i < len; ++i)
            db[i] = std::min(makeup.maxMakeupDb, db[i]);
    for (int i = 0; i < len; ++i)
        db[i] = makeup.control[i] + db[i];
    dbToGainsApprox(db.data(), db.data(), len);
    if (makeup.scale)
        for (int i = 0; i < len; ++i)
            makeup.outGain[i] = makeup.scale[i] * db[i];
    else
        std::copy_n(db.begin(), len, makeup.outGain);
}

} // namespace orv
