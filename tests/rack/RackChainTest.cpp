// Chain presets chosen as the rack's factory presets, driving stand-in modules by name.
#include "NamedModules.h"
#include "RackFixture.h"
#include "rack/ChainPresets.h"
#include "rack/ModuleParams.h"

namespace racktest {
namespace {

using orv::rack::chainPresets;

// Chain numbers start at 1 because preset 0 is Empty Rack: the chain at index 0 is chosen with 1.
// An unknown name is reported here and gives -1.
int presetNumber(const char* name) {
    const auto& chains = chainPresets();
    for (std::size_t i = 0; i < chains.size(); ++i)
        if (orv::rack::chainPresetName(chains[i]) == name) return static_cast<int>(i) + 1;
    ADD_FAILURE() << name;
    return -1;
}

// Only the number identifies the preset; the name is left null.
OSStatus choose(RackHost& host, int number) {
    AUPreset p{number, nullptr};
    return AudioUnitSetProperty(host.au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                0, &p, sizeof p);
}

float param(AudioUnit unit, const char* name) {
    for (const auto& p : orv::rack::readModuleParams(unit))
        if (p.name == name) return moduleValue(unit, p.id);
    ADD_FAILURE() << name;
    // NAN equals nothing, so the caller's comparison fails too instead of passing on a made-up
    // value.
    return NAN;
}

class RackChains : public ::testing::Test {
protected:
    void SetUp() override {
        registerNamedModules();
        ASSERT_EQ(host.start(), noErr);
    }
    AudioUnit unit(int slot) { return host.rack->units[slot].load(); }
    RackHost host;
};

TEST_F(RackChains, RackListsEmptyRackAndOneFactoryPresetPerChain) {
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(host.au, kAudioUnitProperty_FactoryPresets,
                                   kAudioUnitScope_Global, 0, &presets, &size),
              noErr);
    // Empty Rack plus 51 chains, hence the last index 51 below.
    ASSERT_EQ(CFArrayGetCount(presets), 52);
    auto name = [&](CFIndex i) {
        // The array holds plain AUPreset pointers, not CF objects, so the names must be read
        // before the array is released.
        return orv::ui::cfText(
            static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i))->presetName);
    };
    EXPECT_EQ(name(0), "Empty Rack");
    EXPECT_EQ(name(1), "Mastering: Clean Master");
    EXPECT_EQ(name(34), "Bass: Tape Bass");
    EXPECT_EQ(name(51), "Synth: Gritty Arp");
    CFRelease(presets);
}

TEST_F(RackChains, TapeBassLoadsItsTwoModulesAndSwitchesAutoGainOn) {
    // Moves a switch and the input level away from what a chain gives, so that the checks below
    // show the choice putting them back.
    host.set(orv::rack::slotSwitch(1), 0);
    host.set(orv::rack::kInput, 5);
    ASSERT_EQ(choose(host, presetNumber("Vocal: Pop Vocal")), noErr);
    const int before = NamedModule::live.load();
    EXPECT_EQ(before, 6);
    ASSERT_EQ(choose(host, presetNumber("Bass: Tape Bass")), noErr);
    EXPECT_EQ(host.get(orv::rack::kOutput), 0.5f);
    EXPECT_EQ(host.get(orv::rack::kInput), 0.0f);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(host.get(orv::rack::kSlot1In + s), 1.0f) << s;
    EXPECT_EQ(host.rack->slots[0].name, "REELVO");
    EXPECT_EQ(host.rack->slots[1].name, "CELLUME");
    EXPECT_EQ(param(unit(0), "REC LEVEL"), 6.0f);
    // Both the default and the preset of REELVO leave AUTO GAIN at 0, so a 1 can only have been
    // switched on after the preset.
    EXPECT_EQ(param(unit(0), "AUTO GAIN"), 1.0f);
    EXPECT_EQ(param(unit(1), "PEAK REDUCTION"), 55.0f);
    EXPECT_EQ(param(unit(1), "AUTO GAIN"), 1.0f);
    // Tape Bass fills two slots; the other four held Pop Vocal modules and must be emptied,
    // description included.
    for (int s = 2; s < 6; ++s) {
        EXPECT_EQ(unit(s), nullptr);
        EXPECT_EQ(host.rack->slots[s].desc.componentSubType, 0u);
    }
    // The Pop Vocal set was retired and, with no panel open, disposed.
    EXPECT_EQ(NamedModule::live.load(), 2);

    // The same chain again opens fresh instances.
    AudioUnit first = unit(0);
    const int generation = host.rack->generation.load();
    ASSERT_EQ(choose(host, presetNumber("Bass: Tape Bass")), noErr);
    // The old unit is disposed by now, so its pointer is only compared, never used.
    EXPECT_NE(unit(0), first);
    // Asks only that the generation has grown, not by how much.
    EXPECT_GT(host.rack->generation.load(), generation);
    EXPECT_EQ(NamedModule::live.load(), 2);

    // Empty Rack clears every slot.
    ASSERT_EQ(choose(host, 0), noErr);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(host.rack->slots[s].desc.componentSubType, 0u) << s;
    EXPECT_EQ(NamedModule::live.load(), 0);
}

TEST_F(RackChains, AModuleThatCannotOpenLeavesItsSlotMissingUnderItsName) {
    NamedModule::refuseReelvo.store(true);
    ASSERT_EQ(choose(host, presetNumber("Bass: Tape Bass")), noErr);
    // The flag is shared by the whole process, so it is cleared right after the choice to keep
    // later tests unaffected.
    NamedModule::refuseReelvo.store(false);
    EXPECT_EQ(unit(0), nullptr);
    EXPECT_EQ(host.rack->slots[0].name, "REELVO");
    // The slot keeps the subtype and name of the module that failed, so the chain still tells what
    // belongs there. The next slot loads as usual.
    EXPECT_EQ(host.rack->slots[0].desc.componentSubType,
              orv::rack::findModuleId("REELVO")->subtype);
    ASSERT_NE(unit(1), nullptr);
    EXPECT_EQ(param(unit(1), "PEAK REDUCTION"), 55.0f);
}

TEST_F(RackChains, CleanMasterAndPopVocalFollowTheirSettingsAndTheAutoGainRule) {
    ASSERT_EQ(choose(host, presetNumber("Mastering: Clean Master")), noErr);
    EXPECT_EQ(param(unit(0), "HIGH Q"), 0.0f); // "1" is the first value string, not the number 1
    // 5.33 has no exact float form, so this comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ(param(unit(0), "LOW SHELF"), 5.33f);
    EXPECT_EQ(param(unit(0), "AUTO GAIN"), 1.0f);
    EXPECT_FLOAT_EQ(param(unit(1), "THRESHOLD"), -22.61f);
    // ARCMU's default and preset both hold 1, so the 0 shows the chain overriding them.
    EXPECT_EQ(param(unit(1), "AUTO GAIN"), 0.0f);
    EXPECT_FLOAT_EQ(param(unit(2), "PUSH"), 2.92f);
    EXPECT_FLOAT_EQ(param(unit(2), "CEILING"), -0.17f);

    ASSERT_EQ(choose(host, presetNumber("Vocal: Pop Vocal")), noErr);
    // The delay and the reverb keep their preset's AUTO GAIN.
    EXPECT_EQ(param(unit(4), "MIX"), 12.0f);
    // ECHOVAN defaults to 0 here and its preset holds 1, while MIX is 12 where the preset has 30:
    // the chain's own settings are written over the preset.
    EXPECT_EQ(param(unit(4), "AUTO GAIN"), 1.0f);
    EXPECT_EQ(param(unit(5), "MIX"), 16.0f);
    EXPECT_EQ(param(unit(5), "AUTO GAIN"), 1.0f);
    EXPECT_EQ(param(unit(0), "AUTO GAIN"), 1.0f);
    // An AUTO GAIN without the value string "On" is left as its preset set it.
    EXPECT_EQ(param(unit(3), "AUTO GAIN"), 1.0f);
}

TEST_F(RackChains, SettingsMatchNamesAndValueTextsExactly) {
    ASSERT_TRUE(host.rack->load(0, effect(orv::rack::findModuleId("CELLUME")->subtype), "CELLUME",
                                nullptr));
    struct Case {
        const char* name;
        const char* text;
        const char* read;
        float expected;
    };
    // The cases run in order on one unit, and the ignored ones expect the 42.5 left by the second.
    // "loud" does not parse and writes 0 over the default of 40, while "  42.5 dB" loses its
    // blanks and its unit.
    const Case cases[] = {
        {"PEAK REDUCTION", "loud", "PEAK REDUCTION", 0},
        {"PEAK REDUCTION", "  42.5 dB", "PEAK REDUCTION", 42.5f},
        {"peak reduction", "70", "PEAK REDUCTION", 42.5f},  // case differs: ignored
        {"PEAK REDUCTION ", "80", "PEAK REDUCTION", 42.5f}, // no trimming
        {"DUP", "A", "DUP", 2}, // the last of equal value strings counts
        {"DUP", "B", "DUP", 1},
        {"AUTO GAIN", "Off", "AUTO GAIN", 0},
    };
    for (const Case& c : cases) {
        // The null preset leaves the other parameters alone, so each case changes at most one
        // value.
        Rack::applySettings(unit(0), {"CELLUME", nullptr, {{c.name, c.text}}});
        EXPECT_EQ(param(unit(0), c.read), c.expected) << c.name << " = " << c.text;
    }
    Rack::applySettings(unit(0), {"CELLUME", "Smooth Vocal", {}});
    // The value was 42.5 before, so 45 shows the preset being found by its exact name.
    EXPECT_EQ(param(unit(0), "PEAK REDUCTION"), 45.0f);
    Rack::applySettings(unit(0), {"CELLUME", "smooth vocal", {}});
    EXPECT_EQ(param(unit(0), "PEAK REDUCTION"), 45.0f);
}

} // namespace
} // namespace racktest
