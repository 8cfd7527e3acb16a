// The real-time render call: preconditions, render notifications, input pull,
// output buffer layout, bypass or process, the sidechain bus and the instrument
// path. Nothing here allocates or takes a lock.
#include "framework/au/AudioUnitBase.h"
#include "framework/au/FloatMode.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr UInt32 kPostRenderErrorFlags =
    kAudioUnitRenderAction_PostRender | kAudioUnitRenderAction_PostRenderError;

// Points `list` at `channels` one-channel buffers of `scratch`, `stride` floats apart.
void layOutList(AudioBufferList* list, float* scratch, UInt32 channels, UInt32 stride,
                UInt32 frames) {
    // Channels sit `stride` apart whatever `frames` is: with stride 512 and 64 frames, channel 2
    // starts at float 1024. The list is laid out again before each pull because upstream may have
    // changed its pointers, sizes or buffer count last time.
    list->mNumberBuffers = channels;
    for (UInt32 i = 0; i < channels; ++i) {
        list->mBuffers[i].mNumberChannels = 1;
        list->mBuffers[i].mDataByteSize = frames * sizeof(float);
        list->mBuffers[i].mData = scratch + static_cast<std::size_t>(i) * stride;
    }
}

// Pulls one input bus from its render callback, or else its upstream unit.
OSStatus pull(const AURenderCallbackStruct& callback, const AudioUnitConnection& connection,
              const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames, AudioBufferList* list) {
    // Upstream starts from cleared flags, not the host's. A callback wins when a connection is set
    // as well.
    AudioUnitRenderActionFlags pullFlags = 0;
    if (callback.inputProc)
        return callback.inputProc(callback.inputProcRefCon, &pullFlags, timeStamp, bus, frames,
                                  list);
    if (connection.sourceAudioUnit)
        return AudioUnitRender(connection.sourceAudioUnit, &pullFlags, timeStamp,
                               connection.sourceOutputNumber, frames, list);
    return kAudioUnitErr_NoConnection;
}

} // namespace

OSStatus AudioUnitBase::render(AudioUnitRenderActionFlags* ioActionFlags,
                               const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                               AudioBufferList* ioData) {
    // These checks come before the pre-render notification, so a refused call notifies nobody.
    if (!initialized) return kAudioUnitErr_Uninitialized;
    if (bus != 0) return kAudioUnitErr_InvalidElement;
    // Scratch channels are maxFramesPerSlice floats apart, so a longer slice would run into the
    // next channel.
    if (frames > maxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
    if (!ioData || !timeStamp) return paramErr;
    const UInt32 nOut = outputFormat.mChannelsPerFrame;
    // An exact match lets the loops below index mBuffers up to nOut.
    if (ioData->mNumberBuffers != nOut) return kAudioUnitErr_FormatNotSupported;

    // The host's flags are read, never written back.
    const UInt32 flags = ioActionFlags ? *ioActionFlags : 0;
    callNotify(flags | kAudioUnitRenderAction_PreRender, timeStamp, 0, frames, ioData);

    const FlushDenormals ftz; // until after the post-render notification

    std::array<float*, kMaxChannels> outputs{};
    const UInt32 stride = maxFramesPerSlice;

    // An instrument has no input to pull and returns from here, so neither bypass nor the render
    // counter applies to it.
    if (isInstrument) {
        for (UInt32 i = 0; i < nOut; ++i) {
            AudioBuffer& b = ioData->mBuffers[i];
            // A null mData asks the unit for memory. The host then reads the result from this
            // scratch channel; a pointer it supplied is kept.
            if (!b.mData) b.mData = outputScratch.data() + static_cast<std::size_t>(i) * stride;
            b.mNumberChannels = 1;
            b.mDataByteSize = frames * sizeof(float);
            outputs[i] = static_cast<float*>(b.mData);
        }
        renderInstrument(outputs.data(), nOut, frames);
        callNotify(flags | kAudioUnitRenderAction_PostRender, timeStamp, 0, frames, ioData);
        return noErr;
    }

    const UInt32 nIn = inputFormat.mChannelsPerFrame;
    layOutList(inputList, inputScratch.data(), nIn, stride, frames);
    // A failed main pull ends the render: the sidechain isn't pulled and process() doesn't run.
    // The output list still gets pointers and sizes, so the error notification sees a complete
    // layout, and the host receives the pull's own error code.
    if (OSStatus err = pull(inputCallback, inputConnection, timeStamp, 0, frames, inputList)) {
        for (UInt32 i = 0; i < nOut; ++i) {
            AudioBuffer& b = ioData->mBuffers[i];
            if (!b.mData) b.mData = outputScratch.data() + static_cast<std::size_t>(i) * stride;
            b.mNumberChannels = 1;
            b.mDataByteSize = frames * sizeof(float);
        }
        callNotify(flags | kPostRenderErrorFlags, timeStamp, 0, frames, ioData);
        return err;
    }

    // Reports through sidechainCount instead of a status, so a failing sidechain doesn't fail the
    // render.
    pullSidechain(timeStamp, frames);

    // Upstream may have replaced the scratch pointers by its own buffers.
    std::array<const float*, kMaxChannels> inputs{};
    for (UInt32 i = 0; i < nIn && i < kMaxChannels; ++i)
        inputs[i] = static_cast<const float*>(inputList->mBuffers[i].mData);

    for (UInt32 i = 0; i < nOut; ++i) {
        AudioBuffer& b = ioData->mBuffers[i];
        if (!b.mData) {
            // In place, the host gets the input buffer itself as output. With one input and two
            // outputs, output 0 shares input 0 while output 1, having no input, takes scratch
            // channel 1.
            b.mData = (i < nIn && inPlace)
                          ? const_cast<float*>(inputs[i])
                          : outputScratch.data() + static_cast<std::size_t>(i) * stride;
        }
        b.mNumberChannels = 1;
        b.mDataByteSize = frames * sizeof(float);
        outputs[i] = static_cast<float*>(b.mData);
    }

    if (bypass.load()) {
        for (UInt32 i = 0; i < nOut; ++i) {
            // Outputs beyond the last input repeat it: with nIn 1 and nOut 2, min(1, 0) gives
            // input 0 for both. An output that already is its source needs no copy.
            const float* src = inputs[std::min(i, nIn - 1)];
            if (outputs[i] != src && src) std::memmove(outputs[i], src, frames * sizeof(float));
        }
    } else {
        // The plain load spares most blocks the atomic write. The exchange consumes the request
        // before reset() runs, so one arriving during the reset is kept for the next block;
        // bypassed renders leave it pending.
        if (resetPending.load() && resetPending.exchange(false)) reset();
        // The channel count passed is nOut, so input pointers from nIn upwards are null: with one
        // input and two outputs, inputs[1] is null.
        process(inputs.data(), outputs.data(), nOut, frames);
        // Counts processed blocks only; bypassed and failed renders leave it alone.
        renderCount.fetch_add(1);
    }

    callNotify(flags | kAudioUnitRenderAction_PostRender, timeStamp, 0, frames, ioData);
    return noErr;
}

void AudioUnitBase::callNotify(UInt32 flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                               UInt32 frames, AudioBufferList* ioData) {
    for (RenderNotifySlot& slot : renderNotify) {
        AURenderCallback proc = slot.proc.load(std::memory_order_acquire);
        // Empty slots may lie between used ones, so the walk goes on to the end.
        if (!proc) continue;
        void* refCon = slot.refCon.load(std::memory_order_acquire);
        // A slot emptied while it was read is skipped rather than called with a
        // refCon that no longer belongs to its proc.
        if (slot.proc.load(std::memory_order_acquire) != proc) continue;
        AudioUnitRenderActionFlags local = flags; // each callback gets its own copy
        proc(refCon, &local, timeStamp, bus, frames, ioData);
    }
}

void AudioUnitBase::pullSidechain(const AudioTimeStamp* timeStamp, UInt32 frames) {
    // Zero means no sidechain for this block. It is raised only at the very end, so every early
    // return leaves the bus absent.
    sidechainCount = 0;
    if (!sidechainEnabled || (!sidechainCallback.inputProc && !sidechainConnection.sourceAudioUnit))
        return;
    const UInt32 channels = sidechainFormat.mChannelsPerFrame;
    // Too little scratch drops the bus, since growing it here would allocate. Two channels at 512
    // frames need 1024 floats.
    if (sidechainScratch.size() < static_cast<std::size_t>(maxFramesPerSlice) * channels) return;

    layOutList(sidechainList, sidechainScratch.data(), channels, maxFramesPerSlice, frames);
    if (pull(sidechainCallback, sidechainConnection, timeStamp, 1, frames, sidechainList) != noErr)
        return;

    // Upstream may have changed the buffer count, so it is read back and capped.
    const UInt32 n = std::min<UInt32>(sidechainList->mNumberBuffers, kMaxChannels);
    if (n == 0) return;
    for (UInt32 i = 0; i < n; ++i) {
        sidechain[i] = static_cast<const float*>(sidechainList->mBuffers[i].mData);
        // One null channel drops the whole bus; pointers already stored don't count while
        // sidechainCount is 0.
        if (!sidechain[i]) return;
    }
    sidechainCount = n;
}

// Cuts the slice at event offsets so that each event takes effect on its own sample. With 512
// frames and events at 0, 100, 100 and 600: the first is handled, frames 0 to 99 are processed,
// both events at 100 are handled, frames 100 to 511 are processed, and the last is handled after
// the loop.
void AudioUnitBase::renderInstrument(float* const* outs, UInt32 channels, UInt32 frames) {
    // Stable insertion sort by offset: equal offsets keep their arrival order,
    // and nothing is allocated.
    for (UInt32 i = 1; i < midiCount; ++i) {
        const MIDIEvent e = midiQueue[i];
        UInt32 j = i;
        for (; j > 0 && midiQueue[j - 1].sampleOffset > e.sampleOffset; --j)
            midiQueue[j] = midiQueue[j - 1];
        midiQueue[j] = e;
    }

    UInt32 next = 0;
    std::array<float*, kMaxChannels> segment{};
    for (UInt32 pos = 0; pos < frames;) {
        while (next < midiCount && midiQueue[next].sampleOffset <= pos)
            handleMIDI(midiQueue[next++]);
        UInt32 end = next < midiCount && midiQueue[next].sampleOffset < frames
                         ? midiQueue[next].sampleOffset
                         : frames;
        // Each pass advances by at least one frame, so the loop ends.
        end = std::max(end, pos + 1);
        for (UInt32 c = 0; c < channels && c < kMaxChannels; ++c)
            segment[c] = outs[c] + pos;
        // process() must accept null inputs here, and several calls of varying length within one
        // render.
        process(nullptr, segment.data(), channels, end - pos);
        pos = end;
    }
    // Events at or past the slice end are delivered now, not carried over; with zero frames that
    // is all of them.
    while (next < midiCount)
        handleMIDI(midiQueue[next++]);
    midiCount = 0;
}

} // namespace orv
