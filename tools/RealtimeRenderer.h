// Renders audio through a unit on a thread of its own at the pace of real time, as an audio
// device would call a host: a looped recording or the generated programme goes in, the output
// is dropped. The render thread allocates nothing and takes no lock after start().
#pragma once

#include "ProgrammeSignal.h"
#include "UnitSession.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

class RealtimeRenderer {
public:
    // Loops `recording` (one vector per channel, all of the same non-zero length), or plays the
    // generated programme when it is empty. The session must be initialized with as many
    // channels and at least `block` frames per slice.
    RealtimeRenderer(UnitSession& session, double sampleRate, unsigned channels, UInt32 block,
                     std::vector<std::vector<float>> recording);
    // Stops the thread.
    ~RealtimeRenderer();
    RealtimeRenderer(const RealtimeRenderer&) = delete;
    RealtimeRenderer& operator=(const RealtimeRenderer&) = delete;

    void start();
    void stop();
    // The status of the first failed render, or 0.
    OSStatus error() const { return error_.load(); }

private:
    void run();
    void fill(UInt32 frames);

    UnitSession& session_;
    double rate_;
    unsigned channels_;
    UInt32 block_;
    std::vector<std::vector<float>> recording_;
    size_t position_ = 0;
    ProgrammeSignal programme_;
    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> inPtr_, outPtr_;
    std::atomic<bool> stop_{false};
    std::atomic<OSStatus> error_{0};
    std::thread thread_;
};

} // namespace quorvel
