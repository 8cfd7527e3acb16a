// The panel controller's model: stored zoom, the 30 Hz poll of activity, control values and
// meters, and the shared read-out formatters and travel laws.
#include "PanelTestSupport.h"

#include "framework/ui/UpdateCheck.h"

using namespace orv::ui;
using namespace orv::ui::paneltest;

namespace {

// Checks what a poll changes in the controller and what it returns. The polling tests render, move
// a fake clock or set values on the unit, call poll, and compare the cached state with the return
// value, which is true when something needs a redraw. The first poll often serves as a baseline:
// it settles the initial active flag and takes in current values, so that later results speak only
// for the step under test. The last two tests need no controller and work on the formatters and
// travel laws directly.
class PanelPoll : public PanelFixture {};

TEST_F(PanelPoll, ActivityFollowsRenderingBypassAndTheHoldTime) {
    auto pc = makePanel();
    EXPECT_TRUE(pc->active); // until the first poll
    pc->poll();
    EXPECT_FALSE(pc->active) << "a unit that never rendered";
    EXPECT_FALSE(pc->poll());

    render();
    EXPECT_TRUE(pc->poll());
    EXPECT_TRUE(pc->active);

    clock->advance(0.5);
    EXPECT_FALSE(pc->poll()) << "0.5 s after the last render the unit still counts as active";
    EXPECT_TRUE(pc->active);
    // The advances add up to 0.65 s since the render, so the hold time ends somewhere between this
    // check and the one before.
    clock->advance(0.15);
    EXPECT_TRUE(pc->poll());
    EXPECT_FALSE(pc->active) << "0.65 s after the last render";

    render();
    pc->poll();
    ASSERT_TRUE(pc->active);
    // No time has passed since the render, so only the bypass can end the activity here, not the
    // hold time.
    setBypass(true);
    EXPECT_TRUE(pc->poll());
    EXPECT_FALSE(pc->active) << "a bypassed unit is inactive at once";
    render(); // bypassed renders do not count
    clock->advance(0.1);
    EXPECT_FALSE(pc->poll());
    EXPECT_FALSE(pc->active);
}

TEST_F(PanelPoll, AUnitThatRenderedBeforeThePanelOpenedIsActiveAtOnce) {
    render();
    // Thirty seconds is far past the hold time, so the age of the render must not count when the
    // first poll finds that the unit has rendered.
    clock->advance(30);
    auto pc = makePanel();
    pc->poll();
    EXPECT_TRUE(pc->active);
}

// A component that answers no selector: its render status cannot be read.
struct Mute {
    // The interface is the first member, so its address is also that of the object. close relies
    // on this when it casts self back to Mute and deletes it.
    AudioComponentPlugInInterface iface{&open, &close, &lookup, nullptr};
    static OSStatus open(void*, AudioComponentInstance) { return noErr; }
    static OSStatus close(void* self) {
        delete static_cast<Mute*>(self);
        return noErr;
    }
    static AudioComponentMethod lookup(SInt16) { return nullptr; }
    static AudioComponentPlugInInterface* factory(const AudioComponentDescription*) {
        return &(new Mute)->iface;
    }
};

TEST_F(PanelPoll, AnUnreadableRenderStatusCountsAsActive) {
    // Static, so the component is registered once per process even if the test is repeated.
    static AudioComponent mute = [] {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC("Mute"), fourCC("Qvrl"), 0, 0};
        return AudioComponentRegister(&d, CFSTR("QUORVEL: Mute"), 1, &Mute::factory);
    }();
    AudioUnit muteUnit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(mute, &muteUnit), noErr);
    {
        // The inner scope ends the controller before the unit it refers to is disposed of.
        PanelController pc(muteUnit, {960, 330}, "paneltest");
        pc.controls.push_back(control(kKnob, kGain, {100, 100}, 20));
        pc.controls[0].value = 5;
        pc.poll();
        EXPECT_TRUE(pc.active);
        EXPECT_EQ(pc.controls[0].value, 5) << "a failed parameter read keeps the cached value";
    }
    AudioComponentInstanceDispose(muteUnit);

    PanelController unitless(nullptr, {960, 330}, "paneltest");
    unitless.poll();
    EXPECT_TRUE(unitless.active);
}

TEST_F(PanelPoll, ControlValuesFollowTheHostAndMetersIgnoreSmallMoves) {
    auto pc = makePanel();
    pc->controls.push_back(control(kKnob, kGain, {100, 100}, 20));
    pc->controls.push_back(control(kKnob, 99, {200, 100}, 20)); // no such parameter
    // Seeded by hand, since the unit cannot supply parameter 99. The value must survive the failed
    // reads.
    pc->controls[1].value = 7;
    pc->meters = {{kLevel, -20.0f}};
    unit->setMeter(-20.0f);
    pc->poll();

    setParameter(kGain, 6.5f); // host automation
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(pc->controls[0].value, 6.5f);
    EXPECT_EQ(pc->controls[1].value, 7.0f);
    EXPECT_FALSE(pc->poll()) << "nothing changed";

    unit->setMeter(-19.995f);
    EXPECT_FALSE(pc->poll());
    EXPECT_EQ(pc->meters[0].second, -20.0f) << "a move of 0.005 is not stored";
    // The move is measured from the stored -20, not from the ignored reading: 0.02 is enough where
    // 0.005 was not.
    unit->setMeter(-19.98f);
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(pc->meters[0].second, -19.98f);
}

TEST_F(PanelPoll, PollHookAndUpdateGenerationAskForRedraws) {
    auto pc = makePanel();
    pc->poll();
    int calls = 0;
    pc->pollHook = [&](PanelController&) { return ++calls > 0; };
    EXPECT_TRUE(pc->poll());
    EXPECT_TRUE(pc->poll());
    EXPECT_EQ(calls, 2);

    pc->pollHook = [](PanelController&) { return false; };
    EXPECT_FALSE(pc->poll());
    // The controller remembers the generation it last saw, so one increment gives one redraw and
    // the next poll is quiet again.
    ++update::generation();
    EXPECT_TRUE(pc->poll()) << "a newly stored update answer is drawn";
    EXPECT_FALSE(pc->poll());
}

TEST_F(PanelPoll, StoredZoomIsTakenOnlyWithinItsRange) {
    const struct {
        double stored;
        double scale;
    } cases[] = {{0.3, 1.0}, {2.5, 1.0}, {0.5, 0.5}, {0.4, 0.4}, {2.0, 2.0}, {1.25, 1.25}};
    // A value outside 0.4 to 2.0 falls back to 1.0 and is not clamped: 0.3 gives 1.0, not 0.4.
    // Both ends of the range are accepted.
    for (const auto& c : cases) {
        plat::UserDefaults::standard().setDouble("QUORVEL.paneltest.uiScale", c.stored);
        EXPECT_EQ(makePanel()->scale, c.scale) << "stored " << c.stored;
    }
    plat::UserDefaults::standard().removeObject("QUORVEL.paneltest.uiScale");
    EXPECT_EQ(makePanel()->scale, 1.0);
}

TEST(PanelFormatters, SignedDecibelsAndPercent) {
    EXPECT_EQ(formatSignedDb(-2.36f), "-2.4 dB");
    EXPECT_EQ(formatSignedDb(3.0f), "+3.0 dB");
    EXPECT_EQ(formatPercent(42.6f), "43 %");
}

TEST(ControlTravel, PositionsAndValuesFollowTaperLogOrLinearLaw) {
    Control linear;
    linear.minValue = -24;
    linear.maxValue = 24;
    Control tapered = linear;
    tapered.minValue = 0;
    tapered.maxValue = 10;
    tapered.taper = {0, 1, 10};
    Control log = linear;
    log.minValue = 20;
    log.maxValue = 20000;
    log.logTaper = true;
    Control logFromZero = log; // a log law needs a positive minimum
    logFromZero.minValue = 0;

    // The middle taper point sits at position 0.5, with straight lines on either side: 0.75 is
    // halfway from 1 to 10, so 5.5. The log law gives the geometric mean at 0.5, about 632, while
    // the same range from 0 falls back to linear and gives 10000.
    const struct {
        const Control& c;
        double position;
        double value;
    } cases[] = {
        {linear, 0.5, 0},     {linear, 0.25, -12},       {tapered, 0.75, 5.5},
        {tapered, 0.25, 0.5}, {tapered, 1.0, 10},        {log, 0.5, std::sqrt(20.0 * 20000.0)},
        {log, 0.0, 20},       {logFromZero, 0.5, 10000},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.position);
        // The tolerance is relative for large values and never tighter than 0.001.
        EXPECT_NEAR(valueAt(t.c, t.position), t.value, 1e-3 * std::max(1.0, t.value));
        Control at = t.c;
        at.value = static_cast<float>(t.value);
        EXPECT_NEAR(positionOf(at), t.position, 1e-6);
    }

    Control outside = tapered;
    // Positions stay within 0 to 1 even when the value lies outside the control's range.
    outside.value = -1;
    EXPECT_EQ(positionOf(outside), 0);
    outside.value = 11;
    EXPECT_EQ(positionOf(outside), 1);
}

} // namespace
