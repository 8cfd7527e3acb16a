// One opened unit, as a host drives it: stream formats, the frame limit, Initialize,
// and rendering blocks of de-interleaved float audio that the unit pulls through its
// input render callback.
#pragma once

#include "Args.h"
#include "Plugins.h"

#include <AudioToolbox/AudioToolbox.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>

namespace quorvel {

// The canonical non-interleaved 32-bit float format.
AudioStreamBasicDescription floatFormat(double sampleRate, UInt32 channels);

class UnitSession {
public:
    static constexpr UInt32 kMaxChannels = 8;

    // Opens a new instance and sets its input callback. Throws RunError on failure.
    explicit UnitSession(const Plugin& plugin);
    ~UnitSession();
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    AudioUnit au() const { return au_; }
    const Plugin& plugin() const { return plugin_; }
    // Seconds AudioComponentInstanceNew took.
    double openSeconds() const { return openSeconds_; }

    // Sets the input and the output stream format.
    OSStatus setFormats(double sampleRate, UInt32 channels);
    OSStatus setFormats(double inRate, UInt32 inChannels, double outRate, UInt32 outChannels);
    OSStatus setMaxFrames(UInt32 frames);
    OSStatus initialize();
    OSStatus uninitialize();
    bool initialized() const { return initialized_; }
    // The output channel count of the last successful setFormats.
    UInt32 channels() const { return channels_; }

    // Renders `frames` frames: the unit pulls `in` (one pointer per input channel) and
    // writes into `out` (one pointer per output channel). Allocates nothing.
    OSStatus render(const float* const* in, float* const* out, UInt32 frames);
    // The same with a caller-made buffer list, for calls a host should not make.
    OSStatus renderList(AudioBufferList* list, UInt32 frames, UInt32 bus = 0);

    // A global parameter; the unit's status, or the value (0 when unreadable).
    OSStatus setParameter(AudioUnitParameterID id, float value);
    float parameter(AudioUnitParameterID id) const;
    OSStatus setBypass(bool on);
    // Sets the host callbacks so that the beat-and-tempo callback answers `bpm` and a beat that
    // advances with the rendered sample time. Without this call the host offers no callbacks.
    OSStatus offerTempo(double bpm);

private:
    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo);
    static OSStatus pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                              UInt32 bus, UInt32 frames, AudioBufferList* io);

    Plugin plugin_;
    AudioUnit au_ = nullptr;
    double openSeconds_ = 0;
    bool initialized_ = false;
    UInt32 channels_ = 2;
    UInt32 inChannels_ = 2;
    const float* const* input_ = nullptr;
    // Advanced by the rendering thread, read by the tempo callback on any thread.
    std::atomic<double> sampleTime_{0};
    double sampleRate_ = 44100;
    double tempo_ = 0;
    // Room for kMaxChannels buffers.
    alignas(AudioBufferList)
        std::array<std::byte, offsetof(AudioBufferList, mBuffers) +
                                  kMaxChannels * sizeof(AudioBuffer)> listStorage_{};
};

// Why the unit refused `channels` channels at `rate` (`err`, its status): when it takes those
// channels at other rates, the rate and the range of rates it takes, found by trying rates;
// else the format. Leaves the unit's formats changed.
std::string formatRefusal(UnitSession& session, double rate, UInt32 channels, OSStatus err);

// Sets the session's formats and frame limit, runs `beforeInitialize` (presets, settings) and
// initializes it. Throws InputError when the unit refuses the format.
void startSession(UnitSession& session, double sampleRate, UInt32 channels, UInt32 maxFrames,
                  const std::function<void()>& beforeInitialize = {});

// The --tempo of a command line, offered to the session's unit when given. Throws RunError when
// the unit refuses the host callbacks.
void offerTempoOption(UnitSession& session, const ParsedArgs& args);

} // namespace quorvel
