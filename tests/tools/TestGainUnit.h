// A unit of known behaviour for the host command's tests: output = input delayed by
// DELAY samples, times the gain of GAIN (dB), inverted with POLARITY. The faulty
// variants break one rule a host checks for.
#pragma once

#include "framework/au/AudioUnitBase.h"

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>

namespace orvtest {

// Used as the template argument of TestGainUnit, whose if constexpr branches leave each fault's
// code out of the variants that don't ask for it.
enum class Fault {
    None,
    AllocatesInRender,
    OutputsNaN,
    CrashesInRender,
    KeepsNonFinite, // a feedback state without an input guard: one NaN poisons it for good
};

// The ids are also indexes into the vector built below, and kTestGainParams sizes it, so a new
// parameter goes before that last entry and needs its own definition.
enum TestGainParam : unsigned { kGain, kPolarity, kDelay, kPeak, kHidden, kTestGainParams };

inline std::vector<orv::ParamDef> testGainParams() {
    std::vector<orv::ParamDef> p(kTestGainParams);
    p[kGain] = {"GAIN", -24.0f, 24.0f, 0.0f, kAudioUnitParameterUnit_Decibels};
    p[kPolarity] = {
        "POLARITY", 0.0f, 1.0f, 0.0f, kAudioUnitParameterUnit_Indexed, {"Normal", "Inverted"}};
    p[kDelay] = {"DELAY", 0.0f, 64.0f, 0.0f, kAudioUnitParameterUnit_SampleFrames};
    p[kPeak] = {"PEAK", -120.0f, 6.0f, -120.0f, kAudioUnitParameterUnit_Decibels};
    p[kPeak].meter = true;
    p[kHidden] = {"HIDDEN", 0.0f, 1.0f, 0.5f, kAudioUnitParameterUnit_Generic};
    p[kHidden].hidden = true;
    return p;
}

// Values follow the order of the ids: {6, 0, 0} is GAIN +6 dB, POLARITY Normal, DELAY 0.
inline std::vector<orv::PresetDef> testGainPresets() {
    return {{"Unity", {0, 0, 0}}, {"Boost 6 dB", {6, 0, 0}}, {"Inverted", {0, 1, 0}}};
}

template <Fault F> class TestGainUnit : public orv::AudioUnitBase {
public:
    TestGainUnit(AudioComponentInstance ci, const AudioComponentDescription& d)
        : AudioUnitBase(ci, d,
                        {.params = testGainParams(),
                         .presets = testGainPresets(),
                         .layouts = {{1, 1}, {2, 2}}}) {}

    // Must run before process, which indexes lines by channel without a check.
    void prepare(double sampleRate, unsigned, unsigned channels) override {
        rate = sampleRate;
        lines.assign(channels, {});
    }
    void reset() override {
        for (auto& line : lines)
            line.fill(0.0f);
        writeIndex = 0;
        feedback.fill(0.0f);
        restMeters();
    }
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override {
        // The pointer passes through a volatile so that the compiler cannot drop the unused malloc
        // and free pair.
        if constexpr (F == Fault::AllocatesInRender) {
            sink = std::malloc(64);
            std::free(sink);
        }
        if constexpr (F == Fault::CrashesInRender) std::raise(SIGSEGV);
        orv::ParamSnapshot live = snapshot();
        // +6 dB gives 10^0.3, about 1.995, and POLARITY at 0.5 or more turns that into -1.995.
        const float gain = std::pow(10.0f, live.value(kGain) / 20.0f) *
                           (live.value(kPolarity) >= 0.5f ? -1.0f : 1.0f);
        const unsigned delay = static_cast<unsigned>(live.value(kDelay));
        float peak = 0.0f;
        for (unsigned c = 0; c < channels; ++c) {
            auto& line = lines[c];
            unsigned w = writeIndex;
            for (unsigned i = 0; i < frames; ++i) {
                // Writing before reading lets DELAY 0 return the current sample. The unsigned
                // subtraction may wrap below zero: with w = 2 and delay = 5 the mask still gives
                // slot 125, three before slot 0.
                line[w & kMask] = in[c][i];
                out[c][i] = gain * line[(w - delay) & kMask];
                // Measured before the fault branches touch the sample, so the NaN of OutputsNaN
                // does not reach the meter.
                peak = std::max(peak, std::fabs(out[c][i]));
                if constexpr (F == Fault::KeepsNonFinite) {
                    // Half of NaN plus anything is NaN, so the state recovers only when reset
                    // refills it.
                    feedback[c] = 0.5f * feedback[c] + in[c][i];
                    out[c][i] += 1e-3f * feedback[c];
                }
                if constexpr (F == Fault::OutputsNaN)
                    out[c][i] = std::numeric_limits<float>::quiet_NaN();
                ++w;
            }
        }
        // Moved on once, after the channel loop, so that all channels write the block at the same
        // positions.
        writeIndex += frames;
        // The floor of 1e-6 is -120 dB, the lowest value of PEAK, and keeps silence away from
        // log10(0).
        const float db = 20.0f * std::log10(std::max(peak, 1e-6f));
        live.setMeter(kPeak, db);
    }
    double latencySeconds() const override {
        // Floors the delay because process truncates it: 48.7 samples count as 48, or 1 ms at 48
        // kHz.
        return rate > 0 ? std::floor(snapshot().value(kDelay)) / rate : 0.0;
    }
    double tailTime() const override { return latencySeconds(); }

private:
    // The mask works as a modulo only while the line length is a power of two, here 128, which
    // also exceeds the longest DELAY of 64.
    static constexpr unsigned kMask = 127;
    double rate = 0;
    std::vector<std::array<float, kMask + 1>> lines;
    unsigned writeIndex = 0;
    std::array<float, orv::AudioUnitBase::kMaxChannels> feedback{};
    static inline void* volatile sink = nullptr;
};

} // namespace orvtest
