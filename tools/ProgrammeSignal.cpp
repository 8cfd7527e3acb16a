/*
 * Synthesizes the programme frame by frame: next() sums kick, hat and chord, and render() spreads
 * the result over the channels. Phases, noise and frame count carry over between calls, so the
 * signal does not depend on block sizes.
 */
#include "ProgrammeSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kBeatSeconds = 0.5;
// Chord voices: left and right of a low fifth, slightly apart for width.
constexpr double kChordHz[4] = {110.0, 164.8, 110.4, 165.3};
constexpr double kChordLevel = 0.06;
constexpr double kKickLevel = 0.5;
constexpr double kHatLevel = 0.12;

} // namespace

// A rate of zero or less becomes 48000, where a beat is 24000 frames. The minimum of one frame
// keeps the modulo in next() defined.
ProgrammeSignal::ProgrammeSignal(double sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : 48000),
      beatFrames_(std::max<uint64_t>(1, static_cast<uint64_t>(kBeatSeconds * rate_))) {}

void ProgrammeSignal::next(float& left, float& right) {
    const uint64_t inBeat = frame_ % beatFrames_;
    if (inBeat == 0) kickPhase_ = 0;
    const double t = static_cast<double>(inBeat) / rate_;
    // The kick's pitch falls from 120 Hz to 50 Hz while it decays.
    const double kickHz = 50 + 70 * std::exp(-t / 0.03);
    kickPhase_ += kTwoPi * kickHz / rate_;
    const double kick = kKickLevel * std::exp(-t / 0.15) * std::sin(kickPhase_);

    // At 48000 Hz the hat strikes at frame 12000 of the beat, where (12000 + 12000) % 24000 is 0.
    const double hatT =
        static_cast<double>((frame_ + beatFrames_ / 2) % beatFrames_) / rate_; // off the beat
    // A xorshift step; its state must never be zero, or it would stay zero.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    const double white = static_cast<double>(noise_) / 2147483648.0 - 1.0;
    const double hat = kHatLevel * std::exp(-hatT / 0.025) * white;

    double chord[4];
    for (int v = 0; v < 4; ++v) {
        // Wrapping keeps the phase small, so precision holds over long runs.
        chordPhase_[v] = std::fmod(chordPhase_[v] + kTwoPi * kChordHz[v] / rate_, kTwoPi);
        chord[v] = kChordLevel * std::sin(chordPhase_[v]);
    }
    left = static_cast<float>(kick + chord[0] + chord[1] + 0.7 * hat);
    right = static_cast<float>(kick + chord[2] + chord[3] + hat);
    ++frame_;
}

void ProgrammeSignal::render(float* const* out, unsigned channels, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        next(l, r);
        if (channels == 1) {
            out[0][i] = 0.5f * (l + r);
            continue;
        }
        out[0][i] = l;
        for (unsigned c = 1; c < channels; ++c)
            out[c][i] = r;
    }
}

} // namespace quorvel
