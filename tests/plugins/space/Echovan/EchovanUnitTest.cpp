// The Echovan bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/space/Echovan/EchovanIdentity.h"
#include "plugins/space/Echovan/EchovanParams.h"
#include "plugins/space/FakeTempoHost.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace orv::echovan;
using spacetest::FakeTempoHost;

namespace {

struct Hosted : orvtest::HostedEffect {
    Hosted() : HostedEffect(kIdentity.subtype) {}
};

// The tail the settings imply: repeats until the echo has fallen 60 dB, plus one.
double expectedTail(double feedback, double longestMs) {
    const double fb = feedback / 100;
    // At 75 % a repeat loses 2.4988 dB, so 60 dB takes 24.01 repeats, rounded up to 25, plus one
    // is 26. The first branch keeps a zero feedback out of the logarithm. The floor of 0.05 dB
    // does the same for 100 %, whose loss of zero would divide by zero: 60 / 0.05 = 1200, held to
    // 200, plus one.
    const double repeats =
        fb < 0.01 ? 2 : std::min(200.0, std::ceil(60 / std::max(-20 * std::log10(fb), 0.05))) + 1;
    // For 375 ms and 26 repeats this is 9.75 + 0.1 = 9.85 s. At 100 % feedback 201 repeats would
    // last 75.4 s, so the cap gives 60.1.
    return std::min(60.0, longestMs / 1000 * repeats) + 0.1;
}

TEST(EchovanUnit, ListsItsParametersAndPresetsWithNoLatency) {
    Hosted h;
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(h.au, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    // The property is an array of parameter IDs, so its size in bytes gives their number.
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 22u);
    CFArrayRef presets = nullptr;
    UInt32 presetSize = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(h.au, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global,
                                   0, &presets, &presetSize),
              noErr);
    EXPECT_EQ(CFArrayGetCount(presets), 10);
    // The property hands the array over to the caller, who has to release it.
    CFRelease(presets);
    // Starting at -1 makes a failed query show up, as its status is not checked and a zero would
    // pass for the right answer.
    Float64 latency = -1;
    UInt32 latencySize = sizeof latency;
    AudioUnitGetProperty(h.au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency,
                         &latencySize);
    EXPECT_EQ(latency, 0.0);
    EXPECT_NEAR(spacetest::tailTime(h.au), 9.85, 1e-9); // 1/8D at 120 BPM, 26 repeats
    EXPECT_NEAR(expectedTail(75, 375), 9.85, 1e-9);
}

// The times the engine gets, shown by TIME L, TIME R and TEMPO, and the tail that follows them.
TEST(EchovanUnit, TimesFollowTheHostTempoAndOffset) {
    // An unusable tempo, or a callback that reports failure, must fall back to 120 BPM: the
    // failing case offers 90 and still gets 375 ms. A whole note at 30 BPM is 8000 ms, held to
    // 4000 before the offset makes the right side 4030. At 1200 BPM it is 4 x 50 = 200 ms, so the
    // time follows the real tempo while the display stops at 999.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        float sync, note, time, offset, feedback;
        OSStatus status;
        double tempo;
        double left, right, shownTempo;
    } const cases[] = {
        {"1/8D at 120", 1, 10, 375, 0, 75, noErr, 120, 375, 375, 120},
        {"offset +20", 1, 10, 375, 20, 75, noErr, 120, 375, 395, 120},
        {"1/1 at 30 held", 1, 16, 375, 30, 75, noErr, 30, 4000, 4030, 30},
        {"9.6 is 1/8D", 1, 9.6f, 375, 0, 75, noErr, 120, 375, 375, 120},
        {"NaN tempo", 1, 10, 375, 0, 75, noErr, nan, 375, 375, 120},
        {"infinite tempo", 1, 10, 375, 0, 75, noErr, inf, 375, 375, 120},
        {"negative tempo", 1, 10, 375, 0, 75, noErr, -1, 375, 375, 120},
        {"zero tempo", 1, 10, 375, 0, 75, noErr, 0, 375, 375, 120},
        {"failure", 1, 10, 375, 0, 75, -50, 90, 375, 375, 120},
        {"1200 BPM shows 999", 1, 16, 375, 0, 75, noErr, 1200, 200, 200, 999},
        {"free, 1 ms, -50", 0, 10, 1, -50, 0, noErr, 120, 1, 1, 120},
        {"feedback 0", 0, 10, 500, 0, 0, noErr, 120, 500, 500, 120},
        {"feedback 100", 1, 10, 375, 0, 100, noErr, 120, 375, 375, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new unit for each case, so no tempo or echo time carries over from the case before.
        Hosted h;
        FakeTempoHost host{.status = c.status, .tempo = c.tempo};
        ASSERT_EQ(host.offerTo(h.au), noErr);
        h.set(kSync, c.sync);
        h.set(kNote, c.note);
        h.set(kTime, c.time);
        h.set(kOffset, c.offset);
        h.set(kFeedback, c.feedback);
        h.render(0.02);
        // One tempo question a render slice, whatever SYNC says (TEMPO shows it).
        EXPECT_EQ(host.calls, std::lround(0.02 * h.source.rate / Hosted::kBlock));
        EXPECT_NEAR(h.get(kTimeL), c.left, 1e-3);
        EXPECT_NEAR(h.get(kTimeR), c.right, 1e-3);
        EXPECT_NEAR(h.get(kTempo), c.shownTempo, 1e-3);
        // The slower side decides the tail, as its repeats are the last to die away.
        EXPECT_NEAR(spacetest::tailTime(h.au), expectedTail(c.feedback, std::max(c.left, c.right)),
                    1e-6);
    }
    EXPECT_NEAR(expectedTail(0, 500), 1.1, 1e-9);
    EXPECT_NEAR(expectedTail(100, 375), 60.1, 1e-9);
}

// Presets set everything but FREEZE; AUTO GAIN holds OUTPUT at 0; meters keep their readings
// through a reset.
TEST(EchovanUnit, PresetsKeepFreezeLockPairAndMetersOnReset) {
    Hosted h;
    // Switched on before any preset is chosen, so a preset that wrote FREEZE would turn it off and
    // be caught. The first, a middle and the last of the ten are tried.
    h.set(kFreeze, 1);
    for (SInt32 i : {0, 4, 9}) {
        ASSERT_EQ(h.choosePreset(i), noErr);
        EXPECT_EQ(h.get(kFreeze), 1.0f) << i;
    }
    EXPECT_EQ(h.get(kTime), 300.0f); // "Clean Tap"
    h.set(kAutoGain, 1);
    // The lock is already on when 6 is written, so reading 0 shows that the write itself is held.
    h.set(kOutput, 6);
    EXPECT_EQ(h.get(kOutput), 0.0f);

    h.set(kFreeze, 0);
    h.source.amplitude = 0.3;
    h.render(0.5);
    const float input = h.get(kInput);
    EXPECT_GT(input, -72.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    // No render comes between the reset and this read, so an equal value can only be the reading
    // kept from before.
    EXPECT_EQ(h.get(kInput), input);
    EXPECT_EQ(h.get(kTimeL), 300.0f);
}

} // namespace
