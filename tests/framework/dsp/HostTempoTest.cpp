/*
 * Checks how a tempo is read from the host's callback and how note values become milliseconds. A
 * fake host travels through the callback's user-data pointer, answers with a scripted status and
 * tempo, and records how it was called. The remaining tests need no host: they pass beats, tempo
 * and table positions directly.
 */
#include "framework/dsp/HostTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The host answers with the status and tempo in its user data.
struct FakeHost {
    OSStatus status = noErr;
    Float64 tempo = 0.0;
    int calls = 0;
    // Latches: one call with a nonzero beat or tempo on entry leaves it false.
    bool presetToZero = true;

    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo) {
        auto* host = static_cast<FakeHost*>(user);
        ++host->calls;
        // Must read both outputs before the writes below replace them.
        host->presetToZero = host->presetToZero && *beat == 0.0 && *tempo == 0.0;
        *beat = 17.0;
        *tempo = host->tempo;
        return host->status;
    }
};

TEST(HostTempo, FallsBackTo120WithoutAUsableTempo) {
    // Value-initialised, so the callback pointer is null and there is no host to ask.
    HostCallbackInfo none{};
    EXPECT_EQ(orv::HostTempo::bpm(none), 120.0);

    struct Case {
        OSStatus status;
        double tempo;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The -50 case still delivers 90, so only the status can cause the fallback to 120.
    for (const Case& c :
         {Case{noErr, 90.0, 90.0}, Case{noErr, 174.5, 174.5}, Case{-50, 90.0, 120.0},
          Case{noErr, 0.0, 120.0}, Case{noErr, -60.0, 120.0}, Case{noErr, inf, 120.0},
          Case{noErr, -inf, 120.0}, Case{noErr, std::numeric_limits<double>::quiet_NaN(), 120.0}}) {
        FakeHost host{.status = c.status, .tempo = c.tempo};
        HostCallbackInfo callbacks{};
        callbacks.hostUserData = &host;
        callbacks.beatAndTempoProc = &FakeHost::beatAndTempo;
        EXPECT_EQ(orv::HostTempo::bpm(callbacks), c.expected) << c.status << " " << c.tempo;
        EXPECT_EQ(host.calls, 1);
        EXPECT_TRUE(host.presetToZero);
    }
}

TEST(HostTempo, NoteLength) {
    EXPECT_DOUBLE_EQ(orv::HostTempo::noteMs(1.0, 120.0), 500.0);
    // 60000 / 90 = 666.67 ms per beat.
    EXPECT_NEAR(orv::HostTempo::noteMs(1.0, 90.0), 666.67, 0.005);
    EXPECT_DOUBLE_EQ(orv::HostTempo::noteMs(0.5 * 1.5, 100.0), 450.0);
}

// Indexed note parameters select the nearest entry of their table, held to its ends.
TEST(HostTempo, NoteFromAnIndexedValue) {
    const float beats[] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Halves round up: 0.49 gives 0, 0.5 gives 1 and 2.5 gives 3. NaN gives entry 0.
    struct Case {
        float value;
        int index;
    } const cases[] = {{0.0f, 0},  {0.49f, 0},
                       {0.5f, 1},  {1.6f, 2},
                       {2.5f, 3},  {3.0f, 3},
                       {9.0f, 3},  {-0.4f, 0},
                       {-7.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(orv::HostTempo::noteIndex(c.value, 4), c.index);
        // At 60 bpm a beat lasts 1000 ms, so entry 2 (0.75 beats) gives 750.
        EXPECT_DOUBLE_EQ(orv::HostTempo::noteMs(beats, c.value, 60.0), beats[c.index] * 1000.0);
    }
}

} // namespace
