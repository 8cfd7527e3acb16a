/*
 * Repeats fill, render and sleep on a worker thread until stop() or a failed render. Buffers, loop
 * position and programme belong to that thread while it runs; the atomics stop_ and error_ are
 * what it shares with the caller.
 */
#include "RealtimeRenderer.h"

#include <algorithm>
#include <chrono>

namespace quorvel {

RealtimeRenderer::RealtimeRenderer(UnitSession& session, double sampleRate, unsigned channels,
                                   UInt32 block, std::vector<std::vector<float>> recording)
    : session_(session), rate_(sampleRate), channels_(channels), block_(block),
      recording_(std::move(recording)), programme_(sampleRate),
      in_(channels, std::vector<float>(block)), out_(channels, std::vector<float>(block)) {
    for (unsigned c = 0; c < channels; ++c) {
        inPtr_.push_back(in_[c].data());
        outPtr_.push_back(out_[c].data());
    }
}

RealtimeRenderer::~RealtimeRenderer() {
    stop();
}

void RealtimeRenderer::start() {
    // A thread that ended on a failed render is still joinable, so stop() must come before another
    // start().
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void RealtimeRenderer::stop() {
    // The flag is checked once per block, so the join can wait about one block period.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void RealtimeRenderer::fill(UInt32 frames) {
    if (recording_.empty() || recording_[0].empty()) {
        programme_.render(inPtr_.data(), channels_, frames);
        return;
    }
    const size_t length = recording_[0].size();
    for (UInt32 i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels_; ++c)
            in_[c][i] = recording_[c][position_];
        position_ = position_ + 1 == length ? 0 : position_ + 1;
    }
}

void RealtimeRenderer::run() {
    using Clock = std::chrono::steady_clock;
    // 512 frames at 48000 Hz give about 10.7 ms.
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(block_ / rate_));
    auto due = Clock::now();
    while (!stop_.load()) {
        fill(block_);
        const OSStatus err = session_.render(inPtr_.data(), outPtr_.data(), block_);
        if (err != noErr) {
            error_ = err;
            return;
        }
        // Keep the pace of the clock, without bursts to catch up after a stall.
        due += period;
        // After a stall the schedule restarts from now, so the lost blocks are not made up.
        const auto now = Clock::now();
        if (due < now)
            due = now;
        else
            std::this_thread::sleep_until(due);
    }
}

} // namespace quorvel
