// Parameter writes: scope and id checks, clamping, the non-finite fallback,
// read-only meters, and the lock pair with its main-queue notification.
#include "TestUnits.h"

#include <AppKit/RunLoop.h>

#include <limits>

using namespace orvtest;

namespace {

// Tests write through the C calls a host uses and judge the result by reading the value back,
// going to the C++ object only for states a host can't create. The main run loop belongs to the
// whole process, so the fixture drains it before and after a test to keep one test's queued
// notifications out of the next. ParamListener gathers lock notifications only when a test drains
// the loop, which is why those tests write, check, drain and check again in that order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Records parameter notifications heard through the platform's listener registry.
class ParamListener {
public:
    // The registry gets this object's address and proc casts it back, so a listener must stay
    // where it was built until its destructor disposes of the registration.
    ParamListener(AudioUnit au, AudioUnitParameterID id)
        : param{au, id, kAudioUnitScope_Global, 0} {
        AUListenerCreate(&ParamListener::proc, this, &ref);
        AUListenerAddParameter(ref, nullptr, &param);
    }
    ~ParamListener() { AUListenerDispose(ref); }
    std::vector<std::pair<AudioUnitParameterID, float>> heard;

private:
    static void proc(void* self, void*, const AudioUnitParameter* p, AudioUnitParameterValue v) {
        static_cast<ParamListener*>(self)->heard.emplace_back(p->mParameterID, v);
    }
    AudioUnitParameter param;
    AUParameterListenerRef ref = nullptr;
};

class Parameters : public ::testing::Test {
protected:
    void SetUp() override { plat::RunLoop::main().drain(); }
    void TearDown() override { plat::RunLoop::main().drain(); }

    OSStatus set(AudioUnitParameterID id, float v, AudioUnitScope scope = kAudioUnitScope_Global) {
        return AudioUnitSetParameter(u.au, id, scope, 0, v, 0);
    }
    float get(AudioUnitParameterID id) {
        // The status is dropped here, so a read that writes nothing shows up as -999 in the
        // caller's comparison.
        Float32 v = -999;
        AudioUnitGetParameter(u.au, id, kAudioUnitScope_Global, 0, &v);
        return v;
    }
    EffectUnit u;
};

// Preset 0 is reported as present from the start, yet the values must be the table's own defaults,
// compared exactly.
TEST_F(Parameters, ConstructionSetsDefaultsWithoutApplyingTheFirstPreset) {
    for (unsigned id = 0; id < kParamCount; ++id)
        EXPECT_EQ(get(id), testParams()[id].defaultValue) << "parameter " << id;
}

TEST_F(Parameters, WritesAreCheckedClampedAndSanitised) {
    struct Case {
        const char* name;
        AudioUnitParameterID id;
        AudioUnitScope scope;
        float value;
        OSStatus result;
        float stored;
    };
    // The stored column is what global scope holds afterwards. Clamping takes 1e9 to 24, but
    // -infinity gives the default 0.25 because non-finite input is replaced, not clamped. In the
    // two refused rows 0 is the gain's untouched starting value.
    const Case cases[] = {
        {"in range", kGain, kAudioUnitScope_Global, -7.5f, noErr, -7.5f},
        {"above range", kGain, kAudioUnitScope_Global, 1e9f, noErr, 24.0f},
        {"below range", kGain, kAudioUnitScope_Global, -1e9f, noErr, -24.0f},
        {"NaN takes the default", kMode, kAudioUnitScope_Global, kNaN, noErr, 1.0f},
        {"infinity takes the default", kLegacy, kAudioUnitScope_Global, -kInf, noErr, 0.25f},
        {"hidden is writable", kLegacy, kAudioUnitScope_Global, 0.75f, noErr, 0.75f},
        {"meter ignores host writes", kLevel, kAudioUnitScope_Global, 3.0f, noErr, -60.0f},
        {"input scope", kGain, kAudioUnitScope_Input, 5.0f, kAudioUnitErr_InvalidScope, 0.0f},
        {"output scope", kGain, kAudioUnitScope_Output, 5.0f, kAudioUnitErr_InvalidScope, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each row keeps a value stored by one row from satisfying the next.
        EffectUnit fresh;
        // Element 3 and buffer offset 17 are deliberately not zero: neither may affect the result.
        EXPECT_EQ(AudioUnitSetParameter(fresh.au, c.id, c.scope, 3, c.value, 17), c.result);
        Float32 v = -999;
        ASSERT_EQ(AudioUnitGetParameter(fresh.au, c.id, kAudioUnitScope_Global, 0, &v), noErr);
        EXPECT_EQ(v, c.stored);
    }
    EXPECT_EQ(set(kParamCount, 0), kAudioUnitErr_InvalidParameter);
}

TEST_F(Parameters, MeterKeepsTheUnitsValueAfterAHostWrite) {
    // Poking bypasses the host path, which would ignore the write to a meter.
    u.unit->pokeValue(kLevel, -12.0f);
    EXPECT_EQ(set(kLevel, 0.0f), noErr);
    EXPECT_EQ(get(kLevel), -12.0f);
}

TEST_F(Parameters, LockedParameterIsHeldAtZeroWhileTheSwitchIsOn) {
    ASSERT_EQ(set(kOutput, 4), noErr);
    ASSERT_EQ(set(kAutoGain, 1), noErr);
    EXPECT_EQ(get(kOutput), 0.0f);
    // A write to the locked parameter still reports success; only the stored value shows that it
    // had no effect.
    EXPECT_EQ(set(kOutput, 3), noErr);
    EXPECT_EQ(get(kOutput), 0.0f);
    // The switch counts as on from 0.5 upward, so 0.49 releases the lock and the following write
    // of 3 sticks.
    ASSERT_EQ(set(kAutoGain, 0.49f), noErr);
    EXPECT_EQ(set(kOutput, 3), noErr);
    EXPECT_EQ(get(kOutput), 3.0f);
}

TEST_F(Parameters, SwitchingTheLockOnPostsOneNotificationForTheLockedParameter) {
    ParamListener listener(u.au, kOutput);
    // The value must differ from zero first, or switching the lock on would change nothing and
    // post nothing.
    ASSERT_EQ(set(kOutput, -2), noErr);
    ASSERT_EQ(set(kAutoGain, 1), noErr);
    EXPECT_EQ(get(kOutput), 0.0f);
    // Never from the writing thread: the notification waits on the main queue.
    EXPECT_TRUE(listener.heard.empty());
    plat::RunLoop::main().drain();
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, kOutput);
    EXPECT_EQ(listener.heard[0].second, 0.0f);

    // Already at zero, or switched on again: nothing more is posted.
    ASSERT_EQ(set(kAutoGain, 1), noErr);
    ASSERT_EQ(set(kOutput, 5), noErr);
    EXPECT_EQ(plat::RunLoop::main().pendingCount(), 0u);
    plat::RunLoop::main().drain();
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(Parameters, NotificationOfAClosedUnitIsDropped) {
    auto other = std::make_unique<EffectUnit>();
    ParamListener listener(other->au, kOutput);
    ASSERT_EQ(AudioUnitSetParameter(other->au, kOutput, kAudioUnitScope_Global, 0, 6, 0), noErr);
    ASSERT_EQ(AudioUnitSetParameter(other->au, kAutoGain, kAudioUnitScope_Global, 0, 1, 0), noErr);
    // Without this check an empty listener at the end could simply mean that nothing had been
    // posted.
    ASSERT_EQ(plat::RunLoop::main().pendingCount(), 1u);
    other.reset(); // closes the unit while its notification waits
    plat::RunLoop::main().drain();
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(Parameters, EnforceLockTreatsNaNAsOffAndNegativeZeroAsZero) {
    struct Case {
        float lock, locked;
        bool changes;
    };
    const Case cases[] = {
        {1.0f, 5.0f, true},  {0.5f, -1.0f, true}, {0.49f, 5.0f, false},
        {kNaN, 5.0f, false}, {1.0f, 0.0f, false}, {1.0f, -0.0f, false},
    };
    for (const Case& c : cases) {
        // Poking both values leaves enforceLock as the only code that applies the lock, and lets
        // NaN reach the switch, which a host write would have replaced by the default. NaN >= 0.5
        // is false, so it reads as off; -0.0 equals 0, so there is nothing to change.
        u.unit->pokeValue(kAutoGain, c.lock);
        u.unit->pokeValue(kOutput, c.locked);
        EXPECT_EQ(u.unit->enforceLock(), c.changes) << c.lock << " " << c.locked;
        EXPECT_EQ(u.unit->value(kOutput), c.changes ? 0.0f : c.locked);
    }
    u.unit->setLockPair(-1, kAutoGain);
    u.unit->pokeValue(kAutoGain, 1.0f);
    EXPECT_FALSE(u.unit->enforceLock());
}

} // namespace
