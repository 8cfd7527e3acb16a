// Module hosting: opening effects into slots, configuring them to follow the rack, moving,
// removing, retiring and disposing them, the swap section that keeps the render thread out of a
// change, and the latency and tail reports of the hosted modules.
#include "rack/Rack.h"
#include "rack/ModuleCatalogue.h"

#include "framework/au/StreamFormat.h"

#include <AudioToolbox/AudioUnitUtilities.h>

#include <unistd.h>

#include <algorithm>

namespace orv::rack {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool validSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

} // namespace

bool Rack::hostable(const AudioComponentDescription& d) {
    // Subtype 0 is refused because a component search treats it as a wildcard, and because it
    // marks an empty slot.
    return d.componentType == kAudioUnitType_Effect && d.componentManufacturer == kMaker &&
           d.componentSubType != 0 && d.componentSubType != kRackSubtype;
}

// Callers hold chainMutex and pair this with leaveSwap. The wait is bounded at 5000 sleeps of 100
// microseconds, about half a second. If a render is still inside after that and 41 renders have
// ended, the result is 42, the count that shows this one has left.
std::uint64_t Rack::enterSwap() {
    swapping.exchange(true);
    for (int i = 0; i < kSwapWaits && inRender.load(); ++i)
        usleep(kSwapWaitMicroseconds);
    // A render still inside process() may be using the units this change replaces.
    return inRender.load() ? renderExits.load() + 1 : 0;
}

void Rack::leaveSwap() {
    swapping.exchange(false);
}

bool Rack::renderLeft(std::uint64_t safeAfterExits) const {
    // A retired unit is free when no render overlapped its swap, when the awaited render has been
    // counted, or when no render is running now.
    return safeAfterExits == 0 || renderExits.load() >= safeAfterExits || !inRender.load();
}

void Rack::disposeUnit(AudioUnit unit) {
    AudioUnitUninitialize(unit);
    AudioComponentInstanceDispose(unit);
}

bool Rack::load(int slot, const AudioComponentDescription& d, const std::string& name,
                const void* state) {
    bool opened;
    {
        Guard guard(chainMutex);
        opened = loadLocked(slot, d, name, state);
    }
    announceLatency();
    return opened;
}

bool Rack::loadLocked(int slot, const AudioComponentDescription& d, const std::string& name,
                      const void* state) {
    if (!validSlot(slot)) return false;
    AudioUnit unit = nullptr;
    if (hostable(d)) {
        AudioComponentDescription search = d;
        // A non-zero mask would narrow the search to components with matching flags. The slot
        // still records the description as it was passed in.
        search.componentFlags = 0;
        search.componentFlagsMask = 0;
        if (AudioComponent component = AudioComponentFindNext(nullptr, &search))
            if (AudioComponentInstanceNew(component, &unit) != noErr) unit = nullptr;
    }
    const auto plist = static_cast<CFPropertyListRef>(state);
    if (unit) {
        // The state is set while the unit is still outside the chain, so the render thread does
        // not run it half restored.
        if (plist)
            AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &plist, sizeof plist);
        if (prepared) configure(unit);
        // retire has to name the same function and the same rack to take this listener off again.
        AudioUnitAddPropertyListener(unit, kAudioUnitProperty_Latency, &Rack::latencyListener,
                                     this);
    }
    // Runs for a failed open as well, which still replaces what the slot held. Only then does the
    // slot keep the saved state; an open unit carries its own.
    setSlot(slot, unit, d, name, unit ? nullptr : plist);
    refreshLatencyLocked();
    generation.fetch_add(1);
    return unit != nullptr;
}

bool Rack::setSlot(int slot, AudioUnit unit, const AudioComponentDescription& d,
                   const std::string& name, CFPropertyListRef keep) {
    // Everything that can allocate happens before the swap section.
    std::string newName = name;
    // Retained before the old state is released below, so it survives even when both are the same
    // object.
    if (keep) CFRetain(keep);
    const std::uint64_t safeAfter = enterSwap();
    AudioUnit old = units[slot].exchange(unit);
    CFPropertyListRef oldState = slots[slot].state;
    slots[slot].desc = d;
    // Swapping the strings allocates nothing, and the old text is freed when newName goes out of
    // scope, after the swap section.
    slots[slot].name.swap(newName);
    slots[slot].state = keep;
    leaveSwap();
    // Releasing and retiring wait until the section is left, so that their cost does not lengthen
    // the time the modules are skipped.
    if (oldState) CFRelease(oldState);
    retire(old, safeAfter);
    return old != nullptr;
}

void Rack::clear(int slot) {
    {
        Guard guard(chainMutex);
        clearLocked(slot);
    }
    announceLatency();
}

void Rack::clearLocked(int slot) {
    if (!validSlot(slot)) return;
    // An empty slot costs no swap section and no new generation. A module that could not be opened
    // has a subtype but no unit, and is still cleared.
    if (slots[slot].desc.componentSubType == 0 && !units[slot].load()) return;
    setSlot(slot, nullptr, AudioComponentDescription{}, std::string(), nullptr);
    refreshLatencyLocked();
    generation.fetch_add(1);
}

void Rack::retire(AudioUnit old, std::uint64_t safeAfterExits) {
    if (!old) return;
    // The unit may wait in the retired list for a while, and its latency changes no longer concern
    // the chain.
    AudioUnitRemovePropertyListenerWithUserData(old, kAudioUnitProperty_Latency,
                                                &Rack::latencyListener, this);
    retired.push_back({old, safeAfterExits});
    // With no view open the unit can go at once, unless a render may still be using it. Otherwise
    // it waits for a later collect, since an editor may be showing it.
    if (viewCount.load() < 1) collectLocked(nullptr);
}

void Rack::swapSlots(int a, int b) {
    if (!validSlot(a) || !validSlot(b) || a == b) return;
    {
        Guard guard(chainMutex);
        // The returned count is not needed: both units stay in the chain and none is retired.
        enterSwap();
        AudioUnit ua = units[a].load();
        units[a].store(units[b].load());
        units[b].store(ua);
        std::swap(slots[a], slots[b]);
        // Both switches are read before either is written. They travel with their modules: if a is
        // on and b is off, a ends off and b on.
        const float switchA = snapshot().value(slotSwitch(a));
        const float switchB = snapshot().value(slotSwitch(b));
        setParameter(slotSwitch(a), kAudioUnitScope_Global, 0, switchB);
        setParameter(slotSwitch(b), kAudioUnitScope_Global, 0, switchA);
        leaveSwap();
        // Latency and tail are stored by slot, so they are read again after the exchange.
        refreshLatencyLocked();
    }
    announceLatency();
    for (int s : {a, b}) {
        AudioUnitParameter p{componentInstance(), slotSwitch(s), kAudioUnitScope_Global, 0};
        // Naming no sending listener means that none is left out of the notice.
        AUParameterListenerNotify(nullptr, nullptr, &p);
    }
    generation.fetch_add(1);
}

void Rack::collect(AudioUnit keep) {
    Guard guard(chainMutex);
    collectLocked(keep);
}

void Rack::collectLocked(AudioUnit keep) {
    // Units that must wait go into a new list and are tested again at the next collect; the others
    // are disposed of here.
    std::vector<Retired> kept;
    for (const Retired& r : retired) {
        const bool shown = std::any_of(shownByViews.begin(), shownByViews.end(),
                                       [&](const auto& v) { return v.second == r.unit; });
        if (r.unit == keep || shown || !renderLeft(r.safeAfterExits))
            kept.push_back(r);
        else
            disposeUnit(r.unit);
    }
    retired.swap(kept);
}

SlotLabel Rack::slotLabel(int slot) const {
    if (!validSlot(slot)) return {};
    Guard guard(chainMutex);
    // A non-zero subtype with loaded false tells a module that could not be opened from an empty
    // slot.
    return {slots[slot].desc, slots[slot].name, units[slot].load() != nullptr};
}

void Rack::viewShows(const void* view, AudioUnit unit) {
    Guard guard(chainMutex);
    // Each view has at most one entry, so the old one goes before the new one is added. A null
    // unit just removes it.
    std::erase_if(shownByViews, [&](const auto& v) { return v.first == view; });
    if (unit) shownByViews.emplace_back(view, unit);
}

void Rack::configure(AudioUnit unit) {
    // Slice size and stream format cannot be changed on an initialised unit, so it is
    // uninitialised first and initialised again after the last property.
    AudioUnitUninitialize(unit);
    const UInt32 frames = maxFrames;
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                         &frames, sizeof frames);
    const AudioStreamBasicDescription format = canonicalFormat(sampleRate, channels);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                             sizeof format);
    // The module pulls its input from inputProc, which finds the current buffer through this rack
    // pointer.
    AURenderCallbackStruct callback{&Rack::inputProc, this};
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &callback, sizeof callback);
    const HostCallbackInfo& callbacks = hostCallbackInfo();
    if (callbacks.hostUserData || callbacks.beatAndTempoProc)
        AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                             &callbacks, sizeof callbacks);
    AudioUnitInitialize(unit);
}

void Rack::refreshLatency() {
    {
        Guard guard(chainMutex);
        refreshLatencyLocked();
    }
    announceLatency();
}

void Rack::refreshLatencyLocked() {
    for (int s = 0; s < kSlotCount; ++s) {
        // Both start at zero for each slot, so an empty slot or a failed read adds nothing and
        // leaves no old value behind.
        Float64 lat = 0.0, tl = 0.0;
        if (AudioUnit unit = units[s].load()) {
            UInt32 size = sizeof lat;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                     &lat, &size) != noErr)
                lat = 0.0;
            // The read before may have changed size, which is both input and output of the call.
            size = sizeof tl;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0,
                                     &tl, &size) != noErr)
                tl = 0.0;
        }
        latency[s].exchange(lat);
        tail[s].exchange(tl);
    }
    // A module's own announcement is taken once, whether or not the sum moved with it; the sum is
    // compared with the one last announced, so that a switch flipped since then counts too.
    const bool moduleAnnounced = latencyDirty.exchange(false);
    const double now = switchedOnLatency();
    if (now == announcedLatency && !moduleAnnounced) return;
    announcedLatency = now;
    // Only marks the change. The host is told by announceLatency, which callers run once
    // chainMutex is released.
    latencyAnnounce.store(true);
}

void Rack::announceLatency() {
    // The exchange lets one caller take the mark, so several refreshes before this point lead to a
    // single notice.
    if (latencyAnnounce.exchange(false))
        notify(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
}

void Rack::latencyListener(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                           AudioUnitElement) {
    // Takes no lock and calls nothing back, since a module may announce from any thread. The next
    // refresh reads the new latency.
    static_cast<Rack*>(refCon)->latencyDirty.exchange(true);
}

Rack::~Rack() {
    // Leaves the live list before anything is torn down, so that isLive already refuses this rack.
    setLive(false);
    for (int s = 0; s < kSlotCount; ++s) {
        if (AudioUnit unit = units[s].exchange(nullptr)) disposeUnit(unit);
        // Balances the retain made in setSlot.
        if (slots[s].state) CFRelease(slots[s].state);
        slots[s].state = nullptr;
    }
    for (const Retired& r : retired)
        disposeUnit(r.unit);
    retired.clear();
    std::free(renderList);
}

} // namespace orv::rack
