/*
 * Drives one audio unit as a host would: open it, agree formats and a block size, initialise, then
 * render block by block. During a render the unit calls back into the session for its input, and
 * the session hands over the pointers its caller passed in. A sample clock advances with each
 * successful render and gives the tempo callback its beat. The free functions put the setup calls
 * in the order required and turn a unit's refusal into an error that names the cause.
 */
#include "UnitSession.h"

#include "CFUtil.h"
#include "Errors.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quorvel {

AudioStreamBasicDescription floatFormat(double sampleRate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    // In non-interleaved audio the byte counts describe one channel's buffer, so they stay at 4
    // for one float however many channels there are.
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

UnitSession::UnitSession(const Plugin& plugin) : plugin_(plugin) {
    const auto start = std::chrono::steady_clock::now();
    const OSStatus err = AudioComponentInstanceNew(plugin.component, &au_);
    openSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A null instance counts as a failure even when the status says success. The load error, where
    // there is one, adds the reason to the message.
    if (err != noErr || !au_) {
        au_ = nullptr;
        const auto why = adopt(PlatAudioComponentCopyLoadError(plugin.component));
        throw RunError(withStatus("cannot open " + plugin.name +
                                      (why ? ": " + toString(why.get()) : std::string()),
                                  err));
    }
    // The unit keeps this object's address for its input calls, so the session must stay where it
    // is; the class forbids copying.
    AURenderCallbackStruct callback{&UnitSession::pullInput, this};
    const OSStatus cbErr =
        AudioUnitSetProperty(au_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                             &callback, sizeof callback);
    if (cbErr != noErr) {
        // A constructor that throws does not run its destructor, so the instance has to be
        // disposed of here.
        AudioComponentInstanceDispose(au_);
        au_ = nullptr;
        throw RunError(withStatus(plugin.name + " refuses an input render callback", cbErr));
    }
}

UnitSession::~UnitSession() {
    if (!au_) return;
    // A unit that was not initialised, or was already uninitialised, goes straight to disposal.
    if (initialized_) AudioUnitUninitialize(au_);
    AudioComponentInstanceDispose(au_);
}

OSStatus UnitSession::setFormats(double sampleRate, UInt32 channels) {
    return setFormats(sampleRate, channels, sampleRate, channels);
}

OSStatus UnitSession::setFormats(double inRate, UInt32 inChannels, double outRate,
                                 UInt32 outChannels) {
    // render builds its buffer list in fixed storage for kMaxChannels buffers, so a larger count
    // must not get through. The status is the one for an unsupported format, so callers treat it
    // as a refusal.
    if (inChannels > kMaxChannels || outChannels > kMaxChannels)
        return kAudioUnitErr_FormatNotSupported;
    const AudioStreamBasicDescription in = floatFormat(inRate, inChannels);
    const AudioStreamBasicDescription out = floatFormat(outRate, outChannels);
    if (OSStatus err = AudioUnitSetProperty(au_, kAudioUnitProperty_StreamFormat,
                                            kAudioUnitScope_Input, 0, &in, sizeof in))
        return err;
    if (OSStatus err = AudioUnitSetProperty(au_, kAudioUnitProperty_StreamFormat,
                                            kAudioUnitScope_Output, 0, &out, sizeof out))
        return err;
    // Recorded after both directions are accepted. If the output is refused, the unit keeps the
    // new input format while these members still describe the last complete success.
    inChannels_ = inChannels;
    channels_ = outChannels;
    // The output rate is the one kept, because the sample clock counts rendered output frames.
    sampleRate_ = outRate;
    return noErr;
}

OSStatus UnitSession::setMaxFrames(UInt32 frames) {
    return AudioUnitSetProperty(au_, kAudioUnitProperty_MaximumFramesPerSlice,
                                kAudioUnitScope_Global, 0, &frames, sizeof frames);
}

OSStatus UnitSession::initialize() {
    const OSStatus err = AudioUnitInitialize(au_);
    if (err == noErr) initialized_ = true;
    // The clock restarts at 0 even if initialising failed, so the next rendering begins at beat 0.
    sampleTime_ = 0;
    return err;
}

OSStatus UnitSession::uninitialize() {
    // Cleared whatever the unit answers, so the destructor does not uninitialise it a second time.
    initialized_ = false;
    return AudioUnitUninitialize(au_);
}

OSStatus UnitSession::render(const float* const* in, float* const* out, UInt32 frames) {
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage_.data());
    list->mNumberBuffers = channels_;
    for (UInt32 c = 0; c < channels_; ++c) {
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = frames * sizeof(float);
        list->mBuffers[c].mData = out[c];
    }
    // The input is lent for the length of this one render. Outside it the pointer is null, so a
    // unit that pulls during a direct renderList call gets silence or kAudioUnitErr_NoConnection.
    input_ = in;
    const OSStatus err = renderList(list, frames);
    input_ = nullptr;
    if (err != noErr) return err;
    // A unit may point the buffers at memory of its own: copy into the caller's.
    for (UInt32 c = 0; c < channels_; ++c) {
        // memmove allows overlap: pullInput may have given the unit the caller's input pointers,
        // and those can come back here as the output.
        if (list->mBuffers[c].mData != out[c])
            std::memmove(out[c], list->mBuffers[c].mData, frames * sizeof(float));
    }
    return noErr;
}

OSStatus UnitSession::renderList(AudioBufferList* list, UInt32 frames, UInt32 bus) {
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime_.load(std::memory_order_relaxed);
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus err = AudioUnitRender(au_, &flags, &stamp, bus, frames, list);
    // A failed render leaves the clock alone, so a retry carries the same time stamp. With blocks
    // of 256 frames the stamps run 0, 256, 512. Relaxed order is enough because the time is a lone
    // number that guards no other data.
    if (err == noErr)
        sampleTime_.store(sampleTime_.load(std::memory_order_relaxed) + frames,
                          std::memory_order_relaxed);
    return err;
}

OSStatus UnitSession::offerTempo(double bpm) {
    // Stored before the callback is registered, so that a unit asking at once gets the right
    // tempo. The other callbacks in the zeroed structure stay null.
    tempo_ = bpm;
    HostCallbackInfo info{};
    info.hostUserData = this;
    info.beatAndTempoProc = &UnitSession::beatAndTempo;
    return AudioUnitSetProperty(au_, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                                &info, sizeof info);
}

std::string formatRefusal(UnitSession& session, double rate, UInt32 channels, OSStatus err) {
    const std::string& name = session.plugin().name;
    // Asking means setting the formats for real, which is why the unit is left with whichever rate
    // was tried last.
    const auto takes = [&](double r) { return session.setFormats(r, channels) == noErr; };
    const std::string format =
        std::to_string(channels) + " channel(s) at " + std::to_string(std::lround(rate)) + " Hz";
    double taken = 0;
    for (double r : {48000.0, 44100.0, 96000.0, 22050.0, 192000.0, 8000.0, 384000.0})
        if (takes(r)) {
            taken = r;
            break;
        }
    // Refused in every case, or only when initialised: the format as a whole.
    if (taken == 0 || takes(rate)) return withStatus(name + " refuses " + format, err);
    // The rates taken are one range: its ends in whole hertz, by bisection between a rate taken
    // and one refused.
    const auto edge = [&](long in, long out) {
        while (std::labs(out - in) > 1) {
            const long mid = in + (out - in) / 2;
            (takes(double(mid)) ? in : out) = mid;
        }
        return in;
    };
    constexpr long kHighestTried = 100'000'000;
    // Zero serves as the refused end without being tried. At the top, a unit that accepts
    // kHighestTried is reported with that figure, so the upper number may be the limit of the
    // search rather than of the unit.
    const long low = takes(1) ? 1 : edge(long(taken), 0);
    const long high = takes(kHighestTried) ? kHighestTried : edge(long(taken), kHighestTried);
    return withStatus(name + " cannot run at " + std::to_string(std::lround(rate)) +
                          " Hz: it takes sample rates from " + std::to_string(low) + " to " +
                          std::to_string(high) + " Hz",
                      err);
}

void startSession(UnitSession& session, double sampleRate, UInt32 channels, UInt32 maxFrames,
                  const std::function<void()>& beforeInitialize) {
    const std::string& name = session.plugin().name;
    const std::string format = std::to_string(channels) + " channel(s) at " +
                               std::to_string(static_cast<long>(sampleRate)) + " Hz";
    if (OSStatus err = session.setFormats(sampleRate, channels))
        throw InputError(formatRefusal(session, sampleRate, channels, err));
    if (OSStatus err = session.setMaxFrames(maxFrames))
        throw InputError(
            withStatus(name + " refuses blocks of " + std::to_string(maxFrames) + " frames", err));
    // Runs with formats and frame limit already set but the unit not yet initialised, so restored
    // state is in place when the unit sets itself up. An exception from it passes through and
    // initialising is skipped.
    if (beforeInitialize) beforeInitialize();
    if (OSStatus err = session.initialize()) {
        // A unit may accept a format as a property and reject it on initialising. That still
        // counts as unsuitable input; other failures are the unit's own.
        if (err == kAudioUnitErr_FormatNotSupported)
            throw InputError(withStatus(name + " refuses " + format, err));
        throw RunError(withStatus(name + " fails to initialize", err));
    }
}

void offerTempoOption(UnitSession& session, const ParsedArgs& args) {
    const auto bpm = tempoFrom(args);
    // Without --tempo the unit gets no host callbacks at all, rather than a default tempo.
    if (!bpm) return;
    if (OSStatus err = session.offerTempo(*bpm))
        throw RunError(withStatus(session.plugin().name + " refuses the host callbacks", err));
}

OSStatus UnitSession::beatAndTempo(void* user, Float64* beat, Float64* tempo) {
    const auto* self = static_cast<const UnitSession*>(user);
    // The clock moves after a render returns, so a call from inside one sees the start of the
    // block. At 48000 Hz, sample 96000 is 2 seconds, which at 120 beats per minute is beat 4.
    // Either result pointer may be null.
    const double seconds = self->sampleTime_.load(std::memory_order_relaxed) / self->sampleRate_;
    if (beat) *beat = seconds * self->tempo_ / 60.0;
    if (tempo) *tempo = self->tempo_;
    return noErr;
}

OSStatus UnitSession::pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                UInt32, UInt32 frames, AudioBufferList* io) {
    auto* self = static_cast<UnitSession*>(refCon);
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
        AudioBuffer& b = io->mBuffers[c];
        // A channel beyond the input count has no source, nor has any channel outside render.
        const float* src = self->input_ && c < self->inChannels_ ? self->input_[c] : nullptr;
        if (!b.mData) {
            if (!src) return kAudioUnitErr_NoConnection;
            // A null buffer means the unit brought no memory, so it is pointed at the caller's
            // samples without a copy. The cast only satisfies the field's type.
            b.mData = const_cast<float*>(src);
        } else if (src) {
            std::memcpy(b.mData, src, frames * sizeof(float));
        } else {
            // The unit's own buffer may hold old samples, so with no source it is cleared to
            // silence.
            std::memset(b.mData, 0, frames * sizeof(float));
        }
        b.mDataByteSize = frames * sizeof(float);
    }
    return noErr;
}

OSStatus UnitSession::setParameter(AudioUnitParameterID id, float value) {
    // The last argument is a frame offset into the next block; 0 applies the change from its
    // start.
    return AudioUnitSetParameter(au_, id, kAudioUnitScope_Global, 0, value, 0);
}

float UnitSession::parameter(AudioUnitParameterID id) const {
    // The status is dropped, so this starting value is what the caller gets if the read fails.
    float value = 0;
    AudioUnitGetParameter(au_, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

OSStatus UnitSession::setBypass(bool on) {
    // The property is a 32-bit integer, so the bool is widened first to match the size passed.
    const UInt32 value = on ? 1 : 0;
    return AudioUnitSetProperty(au_, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                &value, sizeof value);
}

} // namespace quorvel
