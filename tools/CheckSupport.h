// Shared tools of the validation checks: collecting problems, test signals, scanning
// output, random parameter values and a unit set up for rendering.
#pragma once

#include "UnitSession.h"
#include "UnitTables.h"
#include "Validation.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// The sample rate and block size of the checks that render at one fixed format.
inline constexpr double kCheckRate = 44100;
inline constexpr UInt32 kCheckBlock = 512;

// The problems one check finds; the result names the first few.
class Problems {
public:
    void add(std::string problem) { list_.push_back(std::move(problem)); }
    bool empty() const { return list_.empty(); }
    CheckResult result(std::string passDetail) const;

private:
    std::vector<std::string> list_;
};

std::string statusText(OSStatus status);
// "-6", "0.25", "1e+30": a short form of a number.
std::string numberText(double value);
// "-6.0 dBFS", or "silence" for 0.
std::string dbText(double amplitude);

// A small deterministic generator (xorshift) for noise and random choices.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [0, 1).
    double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
    // Uniform in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }

private:
    uint32_t state_;
};

// A value of the parameter's range: whole for indexed and on/off parameters.
float randomValue(const ParamInfo& p, Random& random);
bool isStepped(const ParamInfo& p);

// Running statistics of rendered samples.
struct SampleScan {
    size_t nonFinite = 0;
    size_t denormal = 0;
    float peak = 0;
    double sumSquares = 0;
    size_t count = 0;

    void add(const float* samples, size_t n);
    double rms() const;
    // "3 non-finite samples, 2 denormal samples", or empty when clean.
    std::string faults() const;
};

// A unit with formats set and initialized, and host buffers for input and output.
class Rig {
public:
    // Throws RunError when the unit refuses the format or fails to initialize.
    Rig(const Plugin& plugin, double sampleRate, UInt32 channels, UInt32 maxFrames);

    UnitSession& session() { return session_; }
    double sampleRate() const { return sampleRate_; }
    UInt32 channels() const { return channels_; }
    UInt32 maxFrames() const { return maxFrames_; }
    // Input samples of channel c; filled by the check before render().
    float* input(UInt32 c) { return in_[c].data(); }
    const float* output(UInt32 c) const { return out_[c].data(); }

    // Fills frames [offset, offset + frames) of every input channel with noise of the
    // given peak amplitude (0 gives silence).
    void fillNoise(Random& random, float amplitude, UInt32 offset, UInt32 frames);
    // Renders frames [offset, offset + frames) of the buffers.
    OSStatus render(UInt32 frames, UInt32 offset = 0);
    // Adds the last render's output frames to a scan.
    void scanOutput(SampleScan& scan, UInt32 frames, UInt32 offset = 0) const;

private:
    UnitSession session_;
    double sampleRate_;
    UInt32 channels_;
    UInt32 maxFrames_;
    std::vector<std::vector<float>> in_, out_;
    std::array<const float*, UnitSession::kMaxChannels> inPtr_{};
    std::array<float*, UnitSession::kMaxChannels> outPtr_{};
};

// Frames in `seconds` at `rate`, at least one.
UInt32 framesFor(double seconds, double rate);

} // namespace quorvel
