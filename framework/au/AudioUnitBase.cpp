// Construction, parameters with the lock rule, preparation and the small
// selector handlers of the unit base.
#include "framework/au/AudioUnitBase.h"
#include "framework/au/StreamFormat.h"

#include <dispatch/dispatch.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orv {

namespace {

// Null text gives a null string, as does text that is not valid UTF-8, so the name tables built
// from this may hold null entries. A non-null result is owned by the caller.
CFStringRef createString(const char* text) {
    return text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
}

} // namespace

AudioBufferList* AudioUnitBase::allocateBufferList() {
    // The platform's struct declares one buffer at its end, so the size is worked out from that
    // array's offset plus the full capacity, not from sizeof the list.
    const std::size_t bytes =
        offsetof(AudioBufferList, mBuffers) + kBufferListCapacity * sizeof(AudioBuffer);
    // The zero fill leaves mNumberBuffers at 0 and the data pointers null until someone sets the
    // list up.
    auto* list = static_cast<AudioBufferList*>(std::calloc(1, bytes));
    if (!list) throw std::bad_alloc();
    return list;
}

// The initialisers run in the order the members are declared: paramDefs takes the table first,
// then values is sized from paramDefs, not from the moved-out description. Keep that order in the
// header. Atomics cannot be moved, so values has to get its final size here and cannot grow later.
AudioUnitBase::AudioUnitBase(AudioComponentInstance ci, const AudioComponentDescription& d,
                             UnitDescription description)
    : instance(ci), desc(d), paramDefs(std::move(description.params)),
      presetDefs(std::move(description.presets)), channelInfos(std::move(description.layouts)),
      values(paramDefs.size()), lockedParam(description.lock.locked),
      lockParam(description.lock.lock) {
    isInstrument = desc.componentType == kAudioUnitType_MusicDevice;

    // Everything below may throw; the destructor does not run for a partly built
    // base, so the owned references are released here on the way out.
    try {
        // With the room reserved up front, the push_backs below cannot reallocate and throw, which
        // would leak the string just created.
        paramNames.reserve(paramDefs.size());
        unitNames.reserve(paramDefs.size());
        for (std::size_t i = 0; i < paramDefs.size(); ++i) {
            values[i].store(paramDefs[i].defaultValue);
            paramNames.push_back(createString(paramDefs[i].name));
            unitNames.push_back(createString(paramDefs[i].unitName));
        }
        factoryPresets.reserve(presetDefs.size());
        for (std::size_t i = 0; i < presetDefs.size(); ++i)
            factoryPresets.push_back(
                AUPreset{static_cast<SInt32>(i), createString(presetDefs[i].name)});

        // Without factory presets the unit reports number -1, the mark of a preset that is not
        // from the factory list; otherwise it starts as preset 0. This sets the name and number
        // alone, while the values stay at the table's defaults.
        if (factoryPresets.empty())
            presentPreset = AUPreset{-1, CFSTR("Untitled")};
        else
            presentPreset = factoryPresets.front();
        // The name is shared with factoryPresets, and releaseOwned() releases both holders, so the
        // present preset needs a reference of its own.
        if (presentPreset.presetName) CFRetain(presentPreset.presetName);

        // Both sides and the sidechain start as 44.1 kHz stereo, so a host that sets no format
        // still finds matching rates in initialize().
        outputFormat = canonicalFormat(44100.0, 2);
        inputFormat = outputFormat;
        sidechainFormat = outputFormat;

        inputList = allocateBufferList();
        sidechainList = allocateBufferList();

        // The source is created for a complete lock pair alone; storeParameter() checks the same
        // two ids before it merges data into it.
        if (validParam(lockParam) && validParam(lockedParam)) {
            // Merges that arrive before the main queue gets to run are combined into one event, so
            // several zeroings in quick succession may cause a single announcement. That is
            // enough, as listeners read the current value.
            lockNotice = dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0,
                                                dispatch_get_main_queue());
            const AudioUnitParameter param{instance, static_cast<AudioUnitParameterID>(lockedParam),
                                           kAudioUnitScope_Global, 0};
            // Cancelled with the unit, so the handler never outlives it.
            dispatch_source_set_event_handler(
                lockNotice, [param] { AUParameterListenerNotify(nullptr, nullptr, &param); });
            // A new dispatch source is suspended and delivers nothing until it is resumed.
            dispatch_resume(lockNotice);
        }
    } catch (...) {
        releaseOwned();
        throw;
    }
}

AudioUnitBase::~AudioUnitBase() {
    releaseOwned();
}

void AudioUnitBase::releaseOwned() {
    dispatch_release(lockNotice);
    lockNotice = nullptr;
    // Entries are null where a definition had no text or the string could not be made, and
    // CFRelease does not accept null.
    for (CFStringRef s : paramNames)
        if (s) CFRelease(s);
    for (CFStringRef s : unitNames)
        if (s) CFRelease(s);
    for (const AUPreset& p : factoryPresets)
        if (p.presetName) CFRelease(p.presetName);
    if (presentPreset.presetName) CFRelease(presentPreset.presetName);
    paramNames.clear();
    unitNames.clear();
    factoryPresets.clear();
    presentPreset.presetName = nullptr;
    // If construction failed before the lists were allocated, the pointers are still null, which
    // free accepts.
    std::free(inputList);
    std::free(sidechainList);
    inputList = nullptr;
    sidechainList = nullptr;
}

// --- Parameters -------------------------------------------------------------------------------

float AudioUnitBase::clampToRange(unsigned id, float value) const {
    // Indexes without a check: the caller must have validated the id. A NaN would pass through
    // both comparisons, so storeParameter() replaces non-finite values before calling this.
    const ParamDef& def = paramDefs[id];
    return std::min(std::max(value, def.minValue), def.maxValue);
}

// The entry for callers off the render thread: a lock change is announced by posting to the main
// queue. The element and the buffer offset are ignored, so the value applies at once.
OSStatus AudioUnitBase::setParameter(unsigned id, unsigned scope, unsigned /*element*/, float value,
                                     unsigned /*bufferOffset*/) {
    return storeParameter(id, scope, value, false);
}

// Checks the call, cleans the value, applies the lock, then stores. With the lock at 1, setting
// the locked parameter to 5 stores 0 (clamped to its range) and still returns noErr. Setting the
// lock to 1 while the locked parameter is 5 stores the lock and then zeroes the other.
OSStatus AudioUnitBase::storeParameter(unsigned id, unsigned scope, float value,
                                       bool renderThread) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= paramDefs.size()) return kAudioUnitErr_InvalidParameter;
    const ParamDef& def = paramDefs[id];
    // Meters are outputs of the unit. A host that writes one, say when playing back automation, is
    // told it succeeded and nothing changes.
    if (def.meter) return noErr;
    // Infinity and NaN become the default, so neither reaches the stored values or the processing
    // code.
    if (!std::isfinite(value)) value = def.defaultValue;
    if (static_cast<std::int32_t>(id) == lockedParam && validParam(lockParam) &&
        values[lockParam].load(std::memory_order_relaxed) >= 0.5f)
        value = 0.0f;
    value = clampToRange(id, value);
    values[id].store(value, std::memory_order_relaxed);

    // Reached after the lock's own value is stored. The test for a non-zero value keeps a repeated
    // "lock on" from announcing a change that did not happen.
    if (static_cast<std::int32_t>(id) == lockParam && validParam(lockedParam) && value >= 0.5f &&
        values[lockedParam].load(std::memory_order_relaxed) != 0.0f) {
        values[lockedParam].store(0.0f, std::memory_order_relaxed);
        // Posting a block allocates, which the render thread must not do, so there the pending
        // source carries the news.
        if (renderThread)
            dispatch_source_merge_data(lockNotice, 1);
        else
            notifyParameterAsync(static_cast<unsigned>(lockedParam));
    }
    return noErr;
}

// Stores directly, because storeParameter() ignores writes to meters.
void AudioUnitBase::restMeters() {
    for (std::size_t i = 0; i < paramDefs.size(); ++i)
        if (paramDefs[i].meter)
            values[i].store(paramDefs[i].defaultValue, std::memory_order_relaxed);
}

// Covers values that did not pass through storeParameter()'s lock rule. It posts no notification
// itself; a true result lets the caller decide how to announce the change.
bool AudioUnitBase::enforceLock() {
    if (!validParam(lockParam) || !validParam(lockedParam)) return false;
    if (!(values[lockParam].load() >= 0.5f)) return false; // NaN counts as off
    if (values[lockedParam].load() == 0.0f) return false;
    values[lockedParam].store(0.0f);
    return true;
}

void AudioUnitBase::notifyParameterAsync(unsigned id) {
    const AudioUnitParameter param{instance, id, kAudioUnitScope_Global, 0};
    // The block captures the token weakly and the parameter by value, not the unit itself, so a
    // queued notification does not touch a deleted object.
    std::weak_ptr<int> alive = lifeToken;
    dispatch_async(dispatch_get_main_queue(), [param, alive] {
        // A unit closed since the post must not be announced: its handle may
        // already name another instance.
        if (alive.expired()) return;
        AUParameterListenerNotify(nullptr, nullptr, &param);
    });
}

void AudioUnitBase::notifyAllParameters() {
    // The wildcard id tells listeners that any value may have changed, which spares one call per
    // parameter.
    const AudioUnitParameter param{instance, kAUParameterListener_AnyParameter,
                                   kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(nullptr, nullptr, &param);
}

// Call it again after a change of format, slice size or sidechain, since the buffer sizes and
// prepare()'s arguments are taken from those fields here.
void AudioUnitBase::allocateAndPrepare() {
    const UInt32 outCount = outputFormat.mChannelsPerFrame;
    const UInt32 inCount = isInstrument ? 0 : inputFormat.mChannelsPerFrame;
    // Both scratch buffers are sized for the wider side. With 1 channel in, 2 out and 4096 frames,
    // each holds 2 * 4096 = 8192 floats.
    const std::size_t n = std::max(outCount, inCount);
    inputScratch.assign(n * maxFramesPerSlice, 0.0f);
    outputScratch.assign(n * maxFramesPerSlice, 0.0f);
    if (sidechainEnabled)
        sidechainScratch.assign(
            static_cast<std::size_t>(maxFramesPerSlice) * sidechainFormat.mChannelsPerFrame, 0.0f);
    // The assign above may have moved the sidechain memory, so no channel counts as present after
    // a new preparation.
    sidechainCount = 0;
    // prepare() comes first, so that reset() clears state already sized for the new rate and
    // channel count.
    prepare(outputFormat.mSampleRate, maxFramesPerSlice, outCount);
    reset();
}

// Kept out of line with an opaque body, so the function remains real code in this binary and its
// address can be looked up.
__attribute__((noinline)) void AudioUnitBase::bundleAnchor() {
    asm volatile("");
}

// The bundle holding the panel: the view bundle inside the component when the panel has one of
// its own, else the component.
CFURLRef AudioUnitBase::copyBundleURL() {
    // Asks the loader which file contains this function. In a plug-in that is the plug-in's own
    // executable, where a lookup of the main program would find the host.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&bundleAnchor), &info) || !info.dli_fname ||
        !*info.dli_fname)
        return nullptr;
    // The executable <stem>.so sits in Contents/<arch>/ of the bundle; a panel kept in a view
    // bundle of its own sits in Contents/Resources/<stem>View.bundle.
    std::string path = info.dli_fname;
    std::string stem = path.substr(path.rfind('/') + 1);
    if (stem.size() > 3 && stem.ends_with(".so")) stem.resize(stem.size() - 3);
    // Drops the file name, the architecture folder and Contents.
    // "/P/Thrusta.component/Contents/x/Thrusta.so" gives the stem "Thrusta" and the path
    // "/P/Thrusta.component". A path too short for three steps gives null.
    for (int i = 0; i < 3; ++i) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return nullptr;
        path.resize(slash);
    }
    const std::string view = path + "/Contents/Resources/" + stem + "View.bundle";
    struct stat st {};
    // Only an existing directory counts as the view bundle; otherwise the component's own path
    // stays in place.
    if (stat(view.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path = view;
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), true);
}

// --- Selector handlers ------------------------------------------------------------------------

OSStatus AudioUnitBase::initialize() {
    const UInt32 outCount = outputFormat.mChannelsPerFrame;
    UInt32 inCount = 0;
    if (!isInstrument) {
        // Input and output must run at one rate, as prepare() is given just the output's. Written
        // as a negated equality, the test also refuses NaN.
        if (!(inputFormat.mSampleRate == outputFormat.mSampleRate))
            return kAudioUnitErr_FormatNotSupported;
        inCount = inputFormat.mChannelsPerFrame;
    }
    // The first layout that accepts the current channel counts wins. An empty list accepts
    // nothing, so a unit has to declare at least one layout.
    for (const AUChannelInfo& info : channelInfos) {
        const bool inOk = info.inChannels < 0 || static_cast<UInt32>(info.inChannels) == inCount;
        bool outOk;
        // The pair -1/-1 means any count, but the same on both sides: 2 in and 2 out fit, 1 in and
        // 2 out do not. Other negative numbers accept any count on their side. An instrument has
        // no input to compare, so any output count passes.
        if (info.inChannels == -1 && info.outChannels == -1)
            outOk = isInstrument || inCount == outCount;
        else
            outOk = info.outChannels < 0 || static_cast<UInt32>(info.outChannels) == outCount;
        if (inOk && outOk) {
            allocateAndPrepare();
            // Set after preparation, so a throw from prepare() does not mark the unit as ready.
            initialized = true;
            return noErr;
        }
    }
    return kAudioUnitErr_FormatNotSupported;
}

// The buffers and the unit's state stay allocated; the next initialize() sizes them afresh.
OSStatus AudioUnitBase::uninitialize() {
    initialized = false;
    return noErr;
}

OSStatus AudioUnitBase::resetSelector() {
    // Before initialize() the unit may not have been prepared, so its reset() is skipped. Queued
    // MIDI events are dropped either way.
    if (initialized) reset();
    midiCount = 0;
    return noErr;
}

// Meters are read here like any other parameter. The relaxed load gives a whole float but no
// ordering against other parameters.
OSStatus AudioUnitBase::getParameter(UInt32 id, UInt32 scope, UInt32 /*element*/,
                                     Float32* outValue) const {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (id >= paramDefs.size()) return kAudioUnitErr_InvalidParameter;
    if (!outValue) return paramErr;
    *outValue = values[id].load(std::memory_order_relaxed);
    return noErr;
}

// Stops at the first event that is refused and returns its error; the events before it remain
// applied. Buffer offsets are not used: all changes take effect before the next render.
OSStatus AudioUnitBase::scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    if (count > 0 && !events) return paramErr;
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        // Ramps are not rendered: the parameter jumps to the ramp's end value.
        const float value = e.eventType == kParameterEvent_Immediate ? e.eventValues.immediate.value
                                                                     : e.eventValues.ramp.endValue;
        // The render thread's call: a lock notification goes through lockNotice.
        if (OSStatus err = storeParameter(e.parameter, e.scope, value, true)) return err;
    }
    return noErr;
}

// Duplicates are kept: registering the same triple twice stores two entries, and one removal
// erases both.
OSStatus AudioUnitBase::addPropertyListener(AudioUnitPropertyID id,
                                            AudioUnitPropertyListenerProc proc, void* userData) {
    listeners.push_back(Listener{id, proc, userData});
    return noErr;
}

OSStatus AudioUnitBase::removePropertyListener(AudioUnitPropertyID id,
                                               AudioUnitPropertyListenerProc proc) {
    // Erases the proc's entries for this property whatever their userData; the variant below
    // matches userData as well. Finding none is not an error.
    std::erase_if(listeners,
                  [&](const Listener& l) { return l.propertyID == id && l.proc == proc; });
    return noErr;
}

OSStatus AudioUnitBase::removePropertyListenerWithUserData(AudioUnitPropertyID id,
                                                           AudioUnitPropertyListenerProc proc,
                                                           void* userData) {
    std::erase_if(listeners, [&](const Listener& l) {
        return l.propertyID == id && l.proc == proc && l.userData == userData;
    });
    return noErr;
}

OSStatus AudioUnitBase::addRenderNotify(AURenderCallback proc, void* refCon) {
    for (RenderNotifySlot& slot : renderNotify) {
        // A non-null proc marks the slot as taken. Once all 16 are taken the call fails with
        // memFullErr.
        if (slot.proc.load(std::memory_order_acquire)) continue;
        slot.refCon.store(refCon, std::memory_order_release);
        // The release store publishes the refCon written just before: a thread that acquires this
        // proc also sees its refCon.
        slot.proc.store(proc, std::memory_order_release);
        return noErr;
    }
    return memFullErr;
}

OSStatus AudioUnitBase::removeRenderNotify(AURenderCallback proc, void* refCon) {
    // Runs through every slot without stopping at a match, so a pair added twice is removed
    // completely. An unknown pair still returns noErr.
    for (RenderNotifySlot& slot : renderNotify) {
        if (slot.proc.load(std::memory_order_acquire) != proc ||
            slot.refCon.load(std::memory_order_acquire) != refCon)
            continue;
        // Proc first: the render thread never sees a live proc with a cleared refCon.
        slot.proc.store(nullptr, std::memory_order_release);
        slot.refCon.store(nullptr, std::memory_order_release);
    }
    return noErr;
}

OSStatus AudioUnitBase::midiEvent(UInt32 status, UInt32 data1, UInt32 data2,
                                  UInt32 offsetSampleFrame) {
    if (!isInstrument) return kAudioUnitErr_InvalidProperty;
    if (midiCount >= kMaxMIDIEvents) return noErr; // queue full: dropped
    // The masks keep the bytes within MIDI's limits, 7 bits for data: a data1 of 200 is stored as
    // 200 & 0x7F = 72.
    midiQueue[midiCount++] =
        MIDIEvent{offsetSampleFrame, static_cast<std::uint8_t>(status & 0xFF),
                  static_cast<std::uint8_t>(data1 & 0x7F), static_cast<std::uint8_t>(data2 & 0x7F)};
    return noErr;
}

} // namespace orv
