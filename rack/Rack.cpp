// The rack's construction, render path, tail and latency reports and its instance property.
#include "rack/Rack.h"
#include "rack/RackPresets.h"

#include "framework/dsp/InputGuard.h"
#include "framework/dsp/MeterConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orv::rack {

namespace {

// The rack objects alive in this process.
std::mutex& liveMutex() {
    // Built on the first call, so neither this nor the list below depends on the order in which
    // static objects are set up. The list is touched only with this mutex held.
    static std::mutex m;
    return m;
}
std::vector<const Rack*>& liveRacks() {
    static std::vector<const Rack*> racks;
    return racks;
}

// The largest magnitude of a block; a non-finite sample is passed over, so that the held peaks
// never take one on.
float blockPeak(float* const* buffers, unsigned channels, unsigned frames) {
    float peak = 0.0f;
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i) {
            const float a = std::fabs(buffers[c][i]);
            // NaN fails the first comparison and infinity the second.
            if (a > peak && a < INFINITY) peak = a;
        }
    return peak;
}

} // namespace

Rack::Rack(AudioComponentInstance ci, const AudioComponentDescription& d)
    : AudioUnitBase(
          ci, d,
          {.params = rackParams(), .presets = rackFactoryPresets(), .layouts = {{1, 1}, {2, 2}}}),
      renderList(allocateBufferList()) {
    // The rack enters the list last, once its members and buffer list exist, because other threads
    // can find it there from then on.
    setLive(true);
}

void Rack::setLive(bool live) {
    std::lock_guard<std::mutex> guard(liveMutex());
    // Erasing first keeps a rack in the list at most once, however often this is called.
    std::erase(liveRacks(), this);
    magic = live ? kMagic : 0;
    if (live) liveRacks().push_back(this);
}

bool Rack::isLive(const Rack* rack, AudioUnit au) {
    std::lock_guard<std::mutex> guard(liveMutex());
    for (const Rack* r : liveRacks())
        if (r == rack) return r->magic == kMagic && r->componentInstance() == au;
    return false;
}

void Rack::prepare(double rate, unsigned frames, unsigned chans) {
    {
        std::lock_guard<std::recursive_mutex> guard(chainMutex);
        sampleRate = rate;
        maxFrames = frames;
        channels = std::min<unsigned>(chans, kMaxChainChannels);
        bufA.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
        bufB.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
        // Units loaded before the first prepare get their format here. Once prepared is set,
        // loadLocked configures each new unit itself.
        for (auto& u : units)
            if (AudioUnit unit = u.load()) configure(unit);
        prepared = true;
        refreshLatencyLocked();
    }
    announceLatency();
}

void Rack::reset() {
    peaksResetPending.store(true);
    modulesResetPending.store(true);
    restMeters();
}

void Rack::process(const float* const* in, float* const* out, unsigned chans, unsigned frames) {
    // This flag is raised before swapping is read, while enterSwap raises swapping before it reads
    // this flag. At least one side therefore sees the other: either this block leaves the modules
    // alone or the chain change waits for it. Reordering either pair would break that.
    inRender.exchange(true);
    chans = std::min<unsigned>(chans, channels);
    float* curStore[kMaxChainChannels] = {};
    float* otherStore[kMaxChainChannels] = {};
    float** cur = curStore;
    float** other = otherStore;
    for (unsigned c = 0; c < chans; ++c) {
        // Channels lie one after another in a single block: with maxFrames 512, channel 1 starts
        // at sample 512.
        cur[c] = bufA.data() + static_cast<std::size_t>(c) * maxFrames;
        other[c] = bufB.data() + static_cast<std::size_t>(c) * maxFrames;
    }
    ParamSnapshot live = snapshot();
    // Decibels to a linear factor: -20 dB gives 0.1 and 0 dB gives 1.
    const float inGain = std::pow(10.0f, live.value(kInput) / 20.0f);
    const float outGain = std::pow(10.0f, live.value(kOutput) / 20.0f);

    float inPeak = 0.0f;
    if (frames && chans) {
        // A sample no signal can hold (InputGuard.h) is read as silence.
        for (unsigned c = 0; c < chans; ++c)
            for (unsigned i = 0; i < frames; ++i)
                cur[c][i] = guardSample(in[c][i]) * inGain;
        inPeak = blockPeak(cur, chans, frames);
    }

    // During a chain change the modules are skipped and the input passes with just the two gains
    // applied. A pending module reset stays pending until a later block.
    if (!swapping.load()) {
        if (modulesResetPending.load() && modulesResetPending.exchange(false))
            for (auto& u : units)
                if (AudioUnit unit = u.load()) AudioUnitReset(unit, kAudioUnitScope_Global, 0);
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        for (int s = 0; s < kSlotCount; ++s) {
            AudioUnit unit = units[s].load();
            if (!unit || live.value(slotSwitch(s)) < 0.5f) continue;
            // inputProc hands this buffer to the module when it pulls its input, so it has to be
            // set before the render call.
            current.store(cur);
            // Filled in again for every slot, because a unit may change the list's pointers and
            // sizes while it renders.
            renderList->mNumberBuffers = chans;
            for (unsigned c = 0; c < chans; ++c) {
                renderList->mBuffers[c].mNumberChannels = 1;
                renderList->mBuffers[c].mDataByteSize = frames * sizeof(float);
                renderList->mBuffers[c].mData = other[c];
            }
            AudioUnitRenderActionFlags flags = 0;
            // On failure the buffers are not swapped, so the next module gets the signal this one
            // was given, as if the slot were switched off.
            if (AudioUnitRender(unit, &flags, &stamp, 0, frames, renderList) != noErr) continue;
            for (unsigned c = 0; c < chans; ++c) {
                const void* data = renderList->mBuffers[c].mData;
                // A unit may answer with a buffer of its own instead of filling the one offered.
                // Its samples are copied because that memory stays the unit's.
                if (data && data != other[c]) std::memcpy(other[c], data, frames * sizeof(float));
            }
            // The output becomes the next slot's input. With two running modules the signal goes
            // from bufA to bufB and back to bufA.
            std::swap(cur, other);
        }
    }
    sampleTime += frames;

    float outPeak = 0.0f;
    if (frames && chans) {
        for (unsigned c = 0; c < chans; ++c)
            for (unsigned i = 0; i < frames; ++i)
                out[c][i] = cur[c][i] * outGain;
        outPeak = blockPeak(out, chans, frames);
    }

    if (peaksResetPending.load() && peaksResetPending.exchange(false))
        meterPeak[0] = meterPeak[1] = 0.0f;
    // The peak falls to 1/e in 0.3 s whatever the block size: 480 frames at 48000 Hz give exp(-480
    // / 14400), about 0.967 per block.
    const float decay =
        std::exp(-static_cast<float>(frames) / (0.3f * static_cast<float>(sampleRate)));
    meterPeak[0] = std::max(meterPeak[0] * decay, inPeak);
    meterPeak[1] = std::max(meterPeak[1] * decay, outPeak);
    // A held peak in dB (at or below 1e-6 the floor); storing limits it to the meters' range.
    live.setMeter(kInLevel, needleDb(meterPeak[0]));
    live.setMeter(kOutLevel, needleDb(meterPeak[1]));

    // Outside a render inputProc finds null here and reports no connection. The exit count rises
    // before inRender falls; renderLeft accepts either as the end of this block.
    current.store(nullptr);
    renderExits.fetch_add(1);
    inRender.exchange(false);
}

OSStatus Rack::inputProc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* ioData) {
    auto* rack = static_cast<Rack*>(refCon);
    float* const* cur = rack->current.load();
    if (!cur) return kAudioUnitErr_NoConnection;
    if (!ioData) return noErr;
    const UInt32 n = std::min<UInt32>(ioData->mNumberBuffers, rack->channels);
    for (UInt32 i = 0; i < n; ++i) {
        AudioBuffer& b = ioData->mBuffers[i];
        // A module that brings no buffer is pointed at the rack's own, which saves a copy.
        if (!b.mData)
            b.mData = cur[i];
        else if (b.mData != cur[i])
            std::memcpy(b.mData, cur[i], frames * sizeof(float));
        b.mDataByteSize = frames * sizeof(float);
    }
    return noErr;
}

double Rack::tailTime() const {
    double sum = 0.0;
    // Slots run in series, so their tails add up, switched off or not: 12 s and 25 s make 37 s,
    // reported as 30.
    for (const auto& t : tail)
        sum += t.load();
    return std::min(sum, 30.0);
}

double Rack::latencySeconds() const {
    return switchedOnLatency();
}

double Rack::switchedOnLatency() const {
    double sum = 0.0;
    // Unlike the tail, a switched-off slot adds nothing, since process passes it by without delay.
    for (int s = 0; s < kSlotCount; ++s)
        if (snapshot().value(slotSwitch(s)) >= 0.5f) sum += latency[s].load();
    return sum;
}

unsigned Rack::customPropertySize(unsigned id) const {
    return id == kRackInstanceProperty ? sizeof(Rack*) : 0;
}

bool Rack::customProperty(unsigned id, void* out) {
    if (id != kRackInstanceProperty) return false;
    Rack* self = this;
    std::memcpy(out, &self, sizeof self);
    return true;
}

} // namespace orv::rack
