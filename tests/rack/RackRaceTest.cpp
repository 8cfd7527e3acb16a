// The rack rendering on its own thread while a host thread rebuilds its chain and the panel's
// poll reads it, for the thread-sanitizer build. The hosted modules are the rack's test module,
// stand-ins for the effects the chain presets name and Thrusta itself, all registered in this
// process.
#include "NamedModules.h"
#include "RackFixture.h"
#include "plugins/compressors/Thrusta/Thrusta.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "support/RegisteredEffect.h"
#include "support/RenderRace.h"

#include <atomic>
#include <thread>

namespace racktest {
namespace {

using orv::rack::kSlotCount;
using orvtest::race::immediate;

struct RaceComponents {
    AudioComponent rack;
    AudioComponentDescription thrusta;
};

RaceComponents raceComponents() {
    registerComponents();
    registerNamedModules();
    const AudioComponent thrusta = orvtest::registeredEffect<orv::Thrusta>(orv::thrusta::kIdentity);
    AudioComponentDescription thrustaDesc{};
    AudioComponentGetDescription(thrusta, &thrustaDesc);
    const AudioComponentDescription rack = effect(fourCC("Qrak"));
    return {AudioComponentFindNext(nullptr, &rack), thrustaDesc};
}

Rack* rackOf(AudioUnit au) {
    Rack* rack = nullptr;
    UInt32 size = sizeof rack;
    AudioUnitGetProperty(au, orv::rack::kRackInstanceProperty, kAudioUnitScope_Global, 0, &rack,
                         &size);
    return rack;
}

// What the host thread does in one round: loads, moves and removes modules, applies a whole
// chain preset, writes the rack's and a hosted module's parameters, saves and restores the
// rack's state.
class ChainChanger {
public:
    ChainChanger(AudioUnit au, Rack* rack, AudioComponentDescription thrusta)
        : au(au), rack(rack), thrusta(thrusta), writable(writableParameters(au)),
          presets(orvtest::race::factoryPresetCount(au)) {}

    void round(int r) {
        const int slot = r % kSlotCount;
        const AudioComponentDescription modules[] = {thrusta, effect(kModuleA), effect(kModuleB)};
        EXPECT_TRUE(rack->load(slot, modules[r % 3], "MODULE", nullptr));
        rack->swapSlots(slot, (slot + 2) % kSlotCount);
        if (AudioUnit hosted = rack->units[(slot + 1) % kSlotCount].load())
            setModule(hosted, 0, static_cast<float>(r % 7) - 3.0f);
        if (r % 3 == 2) rack->clear((slot + 4) % kSlotCount);
        for (const auto& p : writable) {
            const float t = static_cast<float>((r * 5 + p.id) % 9) / 8.0f;
            EXPECT_EQ(
                AudioUnitSetParameter(au, p.id, kAudioUnitScope_Global, 0,
                                      p.info.minValue + t * (p.info.maxValue - p.info.minValue), 0),
                noErr);
        }
        if (presets > 1 && r % 4 == 1) {
            AUPreset preset{static_cast<SInt32>(1 + (r / 4) % (presets - 1)), nullptr};
            EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset,
                                           kAudioUnitScope_Global, 0, &preset, sizeof preset),
                      noErr);
        }
        if (r % 6 == 3) saveAndRestore();
        rack->collect(nullptr);
    }

private:
    static std::vector<orvtest::race::Parameter> writableParameters(AudioUnit au) {
        std::vector<orvtest::race::Parameter> list;
        for (const auto& p : orvtest::race::parameters(au))
            if (!p.meter() && (p.info.flags & kAudioUnitParameterFlag_IsWritable))
                list.push_back(p);
        return list;
    }

    void saveAndRestore() {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof state;
        ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                       &state, &size),
                  noErr);
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                       &state, sizeof state),
                  noErr);
        CFRelease(state);
    }

    AudioUnit au;
    Rack* rack;
    AudioComponentDescription thrusta;
    std::vector<orvtest::race::Parameter> writable;
    CFIndex presets;
};

// What the panel reads on each poll: the meters, the render status, the present preset's name,
// the chain's latency and tail, and every slot's module as the strip shows it.
void pollAsThePanelDoes(AudioUnit au, const Rack* rack, std::uint32_t& lastCount) {
    for (unsigned id : {orv::rack::kInLevel, orv::rack::kOutLevel}) {
        AudioUnitParameterValue v = 0;
        ASSERT_EQ(AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v), noErr);
        EXPECT_TRUE(std::isfinite(v));
    }
    orv::RenderStatus status{};
    UInt32 size = sizeof status;
    ASSERT_EQ(AudioUnitGetProperty(au, orv::kRenderStatusProperty, kAudioUnitScope_Global, 0,
                                   &status, &size),
              noErr);
    EXPECT_GE(status.renderCount, lastCount);
    lastCount = status.renderCount;
    AUPreset preset{};
    size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &preset, &size),
              noErr);
    if (preset.presetName) CFRelease(preset.presetName);
    for (AudioUnitPropertyID id : {kAudioUnitProperty_Latency, kAudioUnitProperty_TailTime}) {
        Float64 seconds = -1;
        size = sizeof seconds;
        ASSERT_EQ(AudioUnitGetProperty(au, id, kAudioUnitScope_Global, 0, &seconds, &size), noErr);
        EXPECT_GE(seconds, 0.0);
    }
    for (int s = 0; s < kSlotCount; ++s) {
        const orv::rack::SlotLabel label = rack->slotLabel(s);
        EXPECT_EQ(label.desc.componentSubType != 0, !label.name.empty()) << "slot " << s;
    }
}

TEST(RackRace, ChainChangesUnderRenderWhileThePanelPolls) {
    const RaceComponents components = raceComponents();
    orvtest::race::RaceUnit unit(components.rack);
    ASSERT_NE(unit.au, nullptr);
    Rack* rack = rackOf(unit.au);
    ASSERT_NE(rack, nullptr);
    ChainChanger changer(unit.au, rack, components.thrusta);
    // Render-thread automation of the rack's own controls as well.
    orvtest::race::RenderThread render(
        unit.au, {immediate(orv::rack::kInput, -6), immediate(orv::rack::slotSwitch(1), 0),
                  immediate(orv::rack::kInput, 0), immediate(orv::rack::slotSwitch(1), 1)});

    std::atomic<bool> hostDone{false};
    std::thread host([&] {
        for (int r = 0; r < 24; ++r) {
            changer.round(r);
            if (r % 4 == 0) render.waitForRenders(1);
        }
        hostDone = true;
    });
    std::uint32_t lastCount = 0;
    while (!hostDone.load()) {
        pollAsThePanelDoes(unit.au, rack, lastCount);
        plat::RunLoop::main().drain();
    }
    host.join();
    render.waitForRenders(2);
    // Once more after renders are sure to have run: on a busy machine the host's rounds can end
    // before the loop above has polled at all.
    pollAsThePanelDoes(unit.au, rack, lastCount);
    render.stop();
    plat::RunLoop::main().drain();
    EXPECT_GT(lastCount, 0u);
    EXPECT_EQ(render.failures.load(), 0u);
    EXPECT_EQ(render.nonFinite.load(), 0u);
}

} // namespace
} // namespace racktest
