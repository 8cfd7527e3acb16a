// The rack's parameters, gain law, meters and render chain.
#include "RackFixture.h"

#include <limits>
#include <numbers>

namespace racktest {
namespace {

// The two ASSERTs stop the test when the rack or a property is missing, since the lines after them
// would read values that were not filled in.
TEST(RackUnit, ReportsItsParametersPresetsAndInstanceProperty) {
    RackHost host;
    ASSERT_NE(host.rack, nullptr);
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(host.au, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    // The property is an array of ids, so its byte size gives the count: 44 bytes at 4 bytes an id
    // make 11 parameters.
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 11u);

    AUPreset preset{};
    size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(host.au, kAudioUnitProperty_PresentPreset,
                                   kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    EXPECT_EQ(preset.presetNumber, 0);
    EXPECT_EQ(orv::ui::cfText(preset.presetName), "Empty Rack");
    // The preset's name comes back as a reference the caller owns, so it is released here, after
    // the last use.
    CFRelease(preset.presetName);

    // The rack hands out its own object through a private property. The wrong scope and the wrong
    // id must give different errors: the scope is refused for a known id, while the next id is
    // unknown even on the global scope.
    Rack* out = nullptr;
    size = sizeof out;
    EXPECT_EQ(AudioUnitGetProperty(host.au, orv::rack::kRackInstanceProperty, kAudioUnitScope_Input,
                                   0, &out, &size),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetProperty(host.au, orv::rack::kRackInstanceProperty + 1,
                                   kAudioUnitScope_Global, 0, &out, &size),
              kAudioUnitErr_InvalidProperty);
}

// Gains in dB add up, so the two knobs must act as one factor 10^(sum/20): -24 and 24 give 1, 6
// and -12 give about 0.501, 24 and 24 give about 251.
TEST(RackUnit, EmptyRackAppliesBothGains) {
    struct Case {
        float inDb, outDb;
    };
    // A fresh host for each case starts from the default parameters. Frame 0 is checked too, so
    // the gains must hold from the first sample of the first block.
    for (Case c : {Case{0, 0}, Case{-24, 24}, Case{6, -12}, Case{24, 24}}) {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        host.set(orv::rack::kInput, c.inDb);
        host.set(orv::rack::kOutput, c.outDb);
        // A ramp from -0.2 to 0.29. At 48 dB its top reaches about 73, so the case also demands
        // that the rack does not clip at full scale.
        for (UInt32 i = 0; i < RackHost::kFrames; ++i)
            host.input[0][i] = host.input[1][i] = 0.01f * float(i % 50) - 0.2f;
        ASSERT_EQ(host.render(), noErr);
        // The tolerance below is scaled by this factor because rounding errors in float grow with
        // the output.
        const double g = std::pow(10.0, (c.inDb + c.outDb) / 20.0);
        for (UInt32 i = 0; i < RackHost::kFrames; i += 37)
            EXPECT_NEAR(host.output[1][i], host.input[1][i] * g, 1e-5 * g) << c.inDb << c.outDb;
    }
}

TEST(RackUnit, MetersFollowTheHeldPeak) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    // Silence: both meters rest at the floor.
    ASSERT_EQ(host.render(), noErr);
    EXPECT_EQ(host.get(orv::rack::kInLevel), -60.0f);
    EXPECT_EQ(host.get(orv::rack::kOutLevel), -60.0f);

    // A full-scale sine peaks at 0 dB.
    for (UInt32 i = 0; i < RackHost::kFrames; ++i)
        host.input[0][i] = host.input[1][i] =
            float(std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
    // One period is 48 frames, so frame 12 is exactly the sine's peak. The tolerance of 0.001 dB
    // means the new peak may not decay within its own block: 19 frames of decay would already cost
    // about 0.011 dB.
    ASSERT_EQ(host.render(), noErr);
    EXPECT_NEAR(host.get(orv::rack::kInLevel), 0.0f, 1e-3);
    EXPECT_NEAR(host.get(orv::rack::kOutLevel), 0.0f, 1e-3);

    // Then 0.3 s of silence lowers the held peak by a factor e.
    host.fill(0.0f);
    // 30 blocks of 480 frames are 14400 frames, one time constant at 48 kHz. The held peak of 1
    // falls to e^-1, about -8.69 dB, however the time is cut into blocks.
    for (int b = 0; b < 30; ++b)
        ASSERT_EQ(host.render(480), noErr);
    const double expected = 20.0 * std::log10(std::exp(-1.0));
    EXPECT_NEAR(host.get(orv::rack::kInLevel), expected, 0.01);
    EXPECT_NEAR(host.get(orv::rack::kOutLevel), expected, 0.01);
}

TEST(RackUnit, NonFiniteInputIsReadAsSilence) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    // With a module in the chain the replaced samples have to pass through it as well. Each
    // channel gets its own bad sample, NaN on the left and infinity on the right.
    host.loadModule(0);
    host.fill(0.5f);
    host.input[0][3] = std::numeric_limits<float>::quiet_NaN();
    host.input[1][7] = std::numeric_limits<float>::infinity();
    ASSERT_EQ(host.render(), noErr);
    EXPECT_EQ(host.output[0][3], 0.0f);
    EXPECT_EQ(host.output[1][7], 0.0f);
    // A second, clean block shows that nothing of the bad samples stayed behind, in the audio path
    // or in the meter.
    host.fill(0.25f);
    ASSERT_EQ(host.render(), noErr);
    EXPECT_FLOAT_EQ(host.output[0][3], 0.25f);
    EXPECT_TRUE(std::isfinite(host.get(orv::rack::kInLevel)));
    // The meter still holds the 0.5 of the first block, decayed over 512 frames: 0.5 *
    // e^(-512/14400) is about 0.483, or -6.33 dB. That is above the new block's 0.25, so the held
    // value wins.
    EXPECT_NEAR(host.get(orv::rack::kInLevel), 20 * std::log10(0.5 * std::exp(-512.0 / 14400)),
                0.01);
}

// Each slot: module gain (dB), switch, render failure, own output buffers and the offset added
// after the gain (distinct offsets make the order of the slots audible); NAN = empty slot.
struct ChainCase {
    const char* what;
    std::array<float, 6> gainDb;
    std::array<bool, 6> on;
    std::array<bool, 6> fails;
    std::array<bool, 6> foreign;
    std::array<float, 6> offset;
};

TEST(RackUnit, ChainRunsTheSwitchedOnModulesInSlotOrder) {
    constexpr float E = NAN;
    // Short braces leave the remaining slots zero: {0, 1, 0} makes only slot 2 fail. The six gains
    // of the second case add up to 0 dB; the third adds offsets, so there a wrong order changes
    // the result.
    const ChainCase cases[] = {
        {"one module", {6, E, E, E, E, E}, {1, 1, 1, 1, 1, 1}, {}, {}, {}},
        {"six modules", {1, 2, 3, -1, -2, -3}, {1, 1, 1, 1, 1, 1}, {}, {}, {}},
        {"six modules in order",
         {1, 2, 3, -1, -2, -3},
         {1, 1, 1, 1, 1, 1},
         {},
         {},
         {0.01f, -0.02f, 0.04f, -0.08f, 0.16f, -0.32f}},
        {"off slots skipped",
         {6, 6, -3, E, 2, E},
         {0, 1, 0, 1, 1, 1},
         {},
         {},
         {0.1f, 0.02f, 0.3f, 0, -0.05f, 0}},
        {"failing slot skipped",
         {6, 3, -3, E, E, E},
         {1, 1, 1, 1, 1, 1},
         {0, 1, 0},
         {},
         {0.03f, 0.2f, -0.01f}},
        {"foreign buffers copied",
         {6, 3, -1, 2, E, E},
         {1, 1, 1, 1, 1, 1},
         {},
         {0, 1, 0, 1},
         {0.01f, 0.02f, -0.04f, 0.08f}},
        {"all off", {6, 6, 6, 6, 6, 6}, {0, 0, 0, 0, 0, 0}, {}, {}, {}},
    };
    for (const ChainCase& c : cases) {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        for (int s = 0; s < 6; ++s) {
            // The switch is set for empty slots too, so a slot that is on but holds no module must
            // pass the signal unchanged.
            host.set(orv::rack::slotSwitch(s), c.on[s] ? 1.0f : 0.0f);
            if (std::isnan(c.gainDb[s])) continue;
            ASSERT_TRUE(host.loadModule(s));
            AudioUnit u = host.rack->units[s].load();
            setModule(u, kGain, c.gainDb[s]);
            setModule(u, kFail, c.fails[s]);
            setModule(u, kForeign, c.foreign[s]);
            setModule(u, kOffset, c.offset[s]);
        }
        // Slot 1 first, slot 6 last.
        auto expected = [&](double x) {
            for (int s = 0; s < 6; ++s)
                if (!std::isnan(c.gainDb[s]) && c.on[s] && !c.fails[s])
                    x = x * std::pow(10.0, c.gainDb[s] / 20.0) + c.offset[s];
            return x;
        };
        // The channels differ in sign, size and period, so swapped or doubled channels cannot
        // pass.
        for (UInt32 i = 0; i < RackHost::kFrames; ++i) {
            host.input[0][i] = 0.001f * float(i % 100);
            host.input[1][i] = -0.002f * float(i % 70);
        }
        ASSERT_EQ(host.render(), noErr) << c.what;
        for (UInt32 i = 1; i < RackHost::kFrames; i += 31) {
            EXPECT_NEAR(host.output[0][i], expected(host.input[0][i]), 1e-5) << c.what;
            EXPECT_NEAR(host.output[1][i], expected(host.input[1][i]), 1e-5) << c.what;
        }
    }
}

TEST(RackUnit, ModulesSeeRunningSampleTimesThatResetDoesNotRewind) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(2));
    TestModule* m = host.module(2);
    ASSERT_EQ(host.render(), noErr);
    // Sample time starts at 0 and moves on by the block length, here 512. A reset clears module
    // state but must not turn the clock back.
    EXPECT_EQ(m->value(kSampleTime), 0.0f);
    ASSERT_EQ(AudioUnitReset(host.au, kAudioUnitScope_Global, 0), noErr);
    ASSERT_EQ(host.render(), noErr);
    EXPECT_EQ(m->value(kSampleTime), 512.0f);
}

// Resetting the rack resets the module of every one of the six slots once, switched on or off.
TEST(RackUnit, ResetReachesTheModuleInEverySlot) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    std::array<float, 6> before{};
    for (int s = 0; s < 6; ++s) {
        ASSERT_TRUE(host.loadModule(s));
        host.set(orv::rack::slotSwitch(s), s % 2 ? 0.0f : 1.0f);
    }
    // The baseline is taken after a block has run, so resets made while loading or starting up are
    // not counted.
    ASSERT_EQ(host.render(), noErr);
    for (int s = 0; s < 6; ++s)
        before[s] = host.module(s)->value(kResets);
    ASSERT_EQ(AudioUnitReset(host.au, kAudioUnitScope_Global, 0), noErr);
    // Two blocks follow the reset: a request carried out by the render but not cleared would count
    // twice and fail the exact +1 below.
    ASSERT_EQ(host.render(), noErr);
    ASSERT_EQ(host.render(), noErr);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(host.module(s)->value(kResets), before[s] + 1) << "slot " << s + 1;
}

TEST(RackUnit, BlockDuringASwapGetsTheGainsOnly) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    ASSERT_TRUE(host.loadModule(0));
    TestModule* m = host.module(0);
    setModule(host.rack->units[0].load(), kGain, 12);
    host.set(orv::rack::kOutput, -6);
    host.fill(0.5f);

    // The flag is raised by hand to act as a chain change in progress. The render must then leave
    // the modules alone but still return noErr.
    host.rack->swapping.store(true);
    ASSERT_EQ(host.render(), noErr);
    host.rack->swapping.store(false);
    EXPECT_EQ(m->value(kRenders), 0.0f);
    // Only the output gain of -6 dB applies, 0.5 * 0.501 = 0.251. Had the module's 12 dB run too,
    // the result would be about 0.998, as in the block after it.
    EXPECT_NEAR(host.output[0][100], 0.5 * std::pow(10.0, -6 / 20.0), 1e-6);
    EXPECT_NEAR(host.get(orv::rack::kInLevel), 20 * std::log10(0.5), 1e-3);

    // The skipped block still counted: the next one starts at 512.
    ASSERT_EQ(host.render(), noErr);
    EXPECT_EQ(m->value(kSampleTime), 512.0f);
    EXPECT_NEAR(host.output[0][100], 0.5 * std::pow(10.0, 6 / 20.0), 1e-5);
}

TEST(RackUnit, InputPullOutsideARenderHasNoConnection) {
    RackHost host;
    ASSERT_EQ(host.start(), noErr);
    orvtest::Buffers buffers(2, 64);
    // The pull has input to hand out only while a render is in progress, so it must report a
    // missing connection instead of touching the buffers.
    EXPECT_EQ(Rack::inputProc(host.rack, nullptr, nullptr, 0, 64, buffers.list),
              kAudioUnitErr_NoConnection);
    ASSERT_TRUE(host.loadModule(0));
    ASSERT_EQ(host.render(), noErr);
    // The same call after a finished render: whatever the render sets up for the pull must not
    // outlast it.
    EXPECT_EQ(Rack::inputProc(host.rack, nullptr, nullptr, 0, 64, buffers.list),
              kAudioUnitErr_NoConnection);
}

} // namespace
} // namespace racktest
