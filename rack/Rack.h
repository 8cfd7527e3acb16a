// The rack host's unit: six slots of hosted effects run in series between the INPUT and OUTPUT
// gains, the level meters, module hosting through the component registry and the chain's saved
// state.
//
// Threads: process() runs on the render thread and takes no lock. Every other chain operation
// (load, clear, swapSlots, collect, prepare, state save and restore, a whole chain preset) holds
// chainMutex, and writes what the render thread reads only inside the swap section. Other
// threads read a slot's description and name through slotLabel(), under chainMutex. Host
// listeners are called after chainMutex has been released.
#pragma once

#include "framework/au/AudioUnitBase.h"
#include "rack/RackParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orv::rack {

// Custom property: the address of the rack object, for the rack's own view in this process.
inline constexpr AudioUnitPropertyID kRackInstanceProperty = 64010;

struct ChainPreset;
struct ModuleSetting;

// What one slot holds. A subtype of 0 means empty; a module that could not be opened keeps its
// codes, name and saved state (`state`, retained) so that saving hands them back unchanged.
struct Slot {
    AudioComponentDescription desc{};
    std::string name;
    CFPropertyListRef state = nullptr;
};

// A copy of what a slot holds, as the rack's view shows it.
struct SlotLabel {
    AudioComponentDescription desc{};
    std::string name;
    bool loaded = false; // the module's unit is open
};

class Rack : public AudioUnitBase {
public:
    static constexpr int kMaxChainChannels = kMaxChannels;
    static constexpr unsigned kSwapWaitMicroseconds = 100;
    static constexpr int kSwapWaits = 5000;

    Rack(AudioComponentInstance ci, const AudioComponentDescription& desc);
    ~Rack() override;

    void prepare(double sampleRate, unsigned maxFrames, unsigned channels) override;
    void reset() override;
    void process(const float* const* in, float* const* out, unsigned channels,
                 unsigned frames) override;
    double tailTime() const override;
    double latencySeconds() const override;
    unsigned customPropertySize(unsigned id) const override;
    bool customProperty(unsigned id, void* out) override;
    void saveExtraState(CFMutableDictionaryRef dict) override;
    void restoreExtraState(CFDictionaryRef dict) override;
    void factoryPresetApplied(unsigned long index) override;

    // Chain operations; slot indices count from 0.
    bool load(int slot, const AudioComponentDescription& desc, const std::string& name,
              const void* state);
    void clear(int slot);
    void swapSlots(int a, int b);
    void collect(AudioUnit keep);
    void refreshLatency();
    void applyChain(const ChainPreset& preset);
    static void applySettings(AudioUnit unit, const ModuleSetting& setting);
    // The slot's module, read under chainMutex: threads other than the one changing the chain
    // (the view's, for one) read slots through this.
    SlotLabel slotLabel(int slot) const;

    // Whether `desc` names a component the rack may host: an effect of this maker, never the rack.
    static bool hostable(const AudioComponentDescription& desc);
    static OSStatus inputProc(void* refCon, AudioUnitRenderActionFlags* flags,
                              const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                              AudioBufferList* ioData);
    static void latencyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id,
                                AudioUnitScope scope, AudioUnitElement element);

    std::array<std::atomic<AudioUnit>, kSlotCount> units{};
    std::array<Slot, kSlotCount> slots{};
    std::array<std::atomic<double>, kSlotCount> latency{};
    std::array<std::atomic<double>, kSlotCount> tail{};
    std::atomic<int> viewCount{0};
    std::atomic<bool> inRender{false};
    std::atomic<bool> swapping{false};
    // Set by reset(), which may run on another thread than the render: the render clears its
    // level meters and resets the hosted modules where a chain change cannot retire them under it.
    std::atomic<bool> peaksResetPending{false};
    std::atomic<bool> modulesResetPending{false};
    std::atomic<int> generation{1};
    bool prepared = false;
    std::atomic<bool> latencyDirty{false};
    double sampleRate = 44100.0;
    std::uint32_t maxFrames = 4096;
    std::uint32_t channels = 2;

    // Serialises every chain operation except the render, and the reads of `slots` by threads
    // that change no chain.
    mutable std::recursive_mutex chainMutex;

    // Whether `rack` is a live rack object of this process opened as `au` (a view checks the
    // address it read from the instance property before each use).
    static bool isLive(const Rack* rack, AudioUnit au);
    // The hosted unit whose editor `view` embeds (null: none, or the view is gone); collect
    // keeps every unit a live view shows.
    void viewShows(const void* view, AudioUnit unit);

private:
    // A replaced unit waiting for disposal. When a swap section stopped waiting while a render
    // was still inside process(), the unit stays here until that render has been seen to end.
    struct Retired {
        AudioUnit unit;
        std::uint64_t safeAfterExits;
    };

    // Returns the count of finished renders a retired unit must wait for (0: none).
    std::uint64_t enterSwap();
    void leaveSwap();
    bool renderLeft(std::uint64_t safeAfterExits) const;
    bool setSlot(int slot, AudioUnit unit, const AudioComponentDescription& desc,
                 const std::string& name, CFPropertyListRef state);
    bool loadLocked(int slot, const AudioComponentDescription& desc, const std::string& name,
                    const void* state);
    void clearLocked(int slot);
    void retire(AudioUnit old, std::uint64_t safeAfterExits);
    void collectLocked(AudioUnit keep);
    void configure(AudioUnit unit);
    void refreshLatencyLocked();
    double switchedOnLatency() const;
    void restoreSlot(int slot, CFTypeRef entry);
    void announceLatency();
    static void disposeUnit(AudioUnit unit);
    // Enters or leaves the process's list of live racks.
    void setLive(bool live);

    static constexpr std::uint64_t kMagic = 0x51524b4c49564521ull;
    std::uint64_t magic = kMagic;
    std::vector<std::pair<const void*, AudioUnit>> shownByViews;
    std::vector<Retired> retired;
    std::vector<float> bufA, bufB;
    std::atomic<float* const*> current{nullptr};
    AudioBufferList* renderList = nullptr;
    double sampleTime = 0.0;
    float meterPeak[2] = {0.0f, 0.0f};
    std::atomic<std::uint64_t> renderExits{0};
    std::atomic<bool> latencyAnnounce{false};
    // The switched-on latency sum the host was last told of (under chainMutex).
    double announcedLatency = 0.0;
};

} // namespace orv::rack
