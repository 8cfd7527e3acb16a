// TestGain: a minimal effect bundle for tests of hosts. One "GAIN" parameter in dB
// (-24..24, default 0), one read-only "PEAK" meter (largest output magnitude of the
// last render, in dBFS, floored at -120), two factory presets ("Unity" 0 dB and
// "Half" -6.0206 dB), mono and stereo layouts, and no panel.
#include "framework/au/AudioUnitBase.h"
#include "framework/au/Factory.h"

#include <AudioToolbox/BundleLoader.h>

#include <algorithm>
#include <cmath>

namespace {

enum : unsigned { kGain, kPeak };

std::vector<orv::ParamDef> gainParams() {
    std::vector<orv::ParamDef> p(2);
    p[kGain] = {"GAIN", -24.0f, 24.0f, 0.0f, kAudioUnitParameterUnit_Decibels};
    p[kPeak] = {"PEAK", -120.0f, 24.0f, -120.0f, kAudioUnitParameterUnit_Decibels};
    p[kPeak].meter = true;
    return p;
}

class TestGain : public orv::AudioUnitBase {
public:
    TestGain(AudioComponentInstance ci, const AudioComponentDescription& d)
        : AudioUnitBase(ci, d,
                        {.params = gainParams(),
                         .presets = {{"Unity", {0.0f}}, {"Half", {-6.0206f}}},
                         .layouts = {{1, 1}, {2, 2}}}) {}

    void prepare(double, unsigned, unsigned) override {}
    void reset() override { restMeters(); }
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override {
        orv::ParamSnapshot live = snapshot();
        const float gain = std::pow(10.0f, live.value(kGain) / 20.0f);
        float peak = 0.0f;
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * gain;
                peak = std::max(peak, std::fabs(out[c][i]));
            }
        live.setMeter(kPeak, std::max(-120.0f, 20.0f * std::log10(std::max(peak, 1e-6f))));
    }
};

} // namespace

ORV_AU_FACTORY(TestGain, TestGain)

// No panel: no view-factory class to look up.
PLAT_BUNDLE_EXPORT void* QuorvelBundleLookupClass(const char*) {
    return nullptr;
}
