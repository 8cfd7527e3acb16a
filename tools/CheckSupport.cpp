/*
 * Gives validation checks a unit ready to render, test input, output statistics and a way to
 * report. The Rig constructor sets formats and frame limit and initialises the unit, throwing
 * RunError at the first refusal. A check then fills the input, calls render and passes the output
 * to a SampleScan through scanOutput. Problems collects what went wrong and passes when it is
 * empty.
 */
#include "CheckSupport.h"

#include "Errors.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace quorvel {

CheckResult Problems::result(std::string passDetail) const {
    if (list_.empty()) return {true, std::move(passDetail)};
    constexpr size_t kShown = 3;
    std::string text;
    for (size_t i = 0; i < list_.size() && i < kShown; ++i)
        text += (i ? "; " : "") + list_[i];
    // With five problems the text names three and ends in "; and 2 more".
    if (list_.size() > kShown) text += "; and " + std::to_string(list_.size() - kShown) + " more";
    return {false, text};
}

std::string statusText(OSStatus status) {
    return std::to_string(status);
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string dbText(double amplitude) {
    // Zero is caught here because its logarithm is minus infinity. An amplitude of 0.5 gives "-6.0
    // dBFS".
    if (!(amplitude > 0)) return "silence";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(amplitude));
    return text;
}

bool isStepped(const ParamInfo& p) {
    return p.valueStrings || p.unit == kAudioUnitParameterUnit_Indexed ||
           p.unit == kAudioUnitParameterUnit_Boolean;
}

float randomValue(const ParamInfo& p, Random& random) {
    if (isStepped(p)) {
        // Both ends can be drawn: a range of 0 to 3 has 3 steps, and below(4) gives 0 to 3.
        const double steps = std::floor(double(p.maxValue) - p.minValue);
        return static_cast<float>(p.minValue + random.below(static_cast<uint32_t>(steps) + 1));
    }
    const float v = static_cast<float>(random.range(p.minValue, p.maxValue));
    return std::min(std::max(v, p.minValue), p.maxValue);
}

void SampleScan::add(const float* samples, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const float x = samples[i];
        // Non-finite samples stay out of peak and sumSquares, since one NaN or infinity would
        // spoil the sum for good. They still add to count.
        if (!std::isfinite(x)) {
            ++nonFinite;
            continue;
        }
        // FLT_MIN is the smallest normal float; exact zero is excluded because silence is no
        // denormal.
        if (x != 0.0f && std::fabs(x) < FLT_MIN) ++denormal;
        peak = std::max(peak, std::fabs(x));
        sumSquares += double(x) * x;
    }
    count += n;
}

double SampleScan::rms() const {
    return count ? std::sqrt(sumSquares / double(count)) : 0.0;
}

std::string SampleScan::faults() const {
    std::string text;
    if (nonFinite) text = std::to_string(nonFinite) + " non-finite samples";
    if (denormal)
        text += (text.empty() ? "" : ", ") + std::to_string(denormal) + " denormal samples";
    return text;
}

Rig::Rig(const Plugin& plugin, double sampleRate, UInt32 channels, UInt32 maxFrames)
    : session_(plugin), sampleRate_(sampleRate), channels_(channels), maxFrames_(maxFrames),
      in_(channels, std::vector<float>(maxFrames)), out_(channels, std::vector<float>(maxFrames)) {
    if (OSStatus err = session_.setFormats(sampleRate, channels))
        throw RunError(withStatus("the stream format is refused", err));
    if (OSStatus err = session_.setMaxFrames(maxFrames))
        throw RunError(withStatus("the frame limit is refused", err));
    if (OSStatus err = session_.initialize()) throw RunError(withStatus("Initialize fails", err));
}

void Rig::fillNoise(Random& random, float amplitude, UInt32 offset, UInt32 frames) {
    for (UInt32 c = 0; c < channels_; ++c)
        for (UInt32 i = offset; i < offset + frames; ++i)
            in_[c][i] = amplitude == 0 ? 0.0f : static_cast<float>(random.range(-1, 1)) * amplitude;
}

OSStatus Rig::render(UInt32 frames, UInt32 offset) {
    // The offset lets a check render one buffer in slices, such as 256 frames at 0 and then 256 at
    // 256. offset + frames must stay within maxFrames_, the length of each channel buffer.
    for (UInt32 c = 0; c < channels_; ++c) {
        inPtr_[c] = in_[c].data() + offset;
        outPtr_[c] = out_[c].data() + offset;
    }
    return session_.render(inPtr_.data(), outPtr_.data(), frames);
}

void Rig::scanOutput(SampleScan& scan, UInt32 frames, UInt32 offset) const {
    for (UInt32 c = 0; c < channels_; ++c)
        scan.add(out_[c].data() + offset, frames);
}

UInt32 framesFor(double seconds, double rate) {
    // 0.01 seconds at 44100 gives 441 frames; a duration that rounds to 0 gives 1.
    return std::max<UInt32>(1, static_cast<UInt32>(std::lround(seconds * rate)));
}

} // namespace quorvel
