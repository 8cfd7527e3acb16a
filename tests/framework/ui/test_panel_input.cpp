// Mouse and scroll input of the panel controller, checked by the parameter events a host
// listener hears: begin gesture, value change and end gesture, in order.
#include "PanelTestSupport.h"

using namespace orv::ui;
using namespace orv::ui::paneltest;

namespace {

// The tests compare whole event lists, so each check needs a log cleared of setup events and a
// control whose value matches the unit. add() takes care of both, provided the parameter is set
// before it is called.
class PanelInput : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        pc = makePanel();
    }
    void TearDown() override {
        pc.reset();
        PanelFixture::TearDown();
    }
    // Adds a control, syncs it with the unit and forgets the events so far.
    Control& add(const Control& c) {
        pc->controls.push_back(c);
        pc->poll();
        log->clear();
        // The reference points into the vector, so it may dangle once another control is added.
        return pc->controls.back();
    }
    std::unique_ptr<PanelController> pc;
};

TEST_F(PanelInput, KnobDragsCoverTheRangeIn180PointsOr1600WithShift) {
    for (int32_t kind : {kKnob, kTrimPot}) {
        SCOPED_TRACE(kind == kKnob ? "knob" : "trim pot");
        setParameter(kGain, -24);
        // Of two controls in one place the earlier one takes the press, so the knob has to go
        // before the trim pot is added at the same spot.
        pc->controls.clear();
        add(control(kind, kGain, {200, 200}, 20));

        pc->mouseDown({200, 200}, 1, false);
        expectEvents(log->events, {{kBegin, kGain}});
        // 90 / 180 of the range of 48 is 24, which takes the value from -24 to 0.
        pc->mouseDragged({200, 110}, false); // 90 points up: half the travel
        pc->mouseUp();
        expectEvents(log->events, {{kBegin, kGain}, {kSet, kGain, 0}, {kEnd, kGain}});
        EXPECT_EQ(parameter(kGain), 0);

        log->clear();
        pc->mouseDown({200, 200}, 1, false);
        // With shift the same drag adds only 90 / 1600 × 48 = 2.7 to the 0 left by the first one.
        pc->mouseDragged({200, 110}, true);
        pc->mouseUp();
        expectEvents(log->events,
                     {{kBegin, kGain}, {kSet, kGain, float(90.0 / 1600 * 48)}, {kEnd, kGain}});

        log->clear();
        pc->mouseDown({200, 200}, 1, false);
        pc->mouseDragged({200, -500}, false); // far beyond the top: clamped
        pc->mouseDragged({200, -600}, false); // no change, nothing sent
        pc->mouseUp();
        expectEvents(log->events, {{kBegin, kGain}, {kSet, kGain, 24}, {kEnd, kGain}});

        log->clear();
        pc->mouseDown({200, 200}, 1, false); // a click without a drag changes nothing
        pc->mouseUp();
        expectEvents(log->events, {{kBegin, kGain}, {kEnd, kGain}});
    }
}

TEST_F(PanelInput, DragsWorkInUnzoomedPointsAndFollowTheTaper) {
    Control c = control(kKnob, kFreq, {300, 200}, 20);
    c.logTaper = true;
    setParameter(kFreq, 20);
    add(c);
    pc->scale = 1.5;

    // Mouse points are divided by the zoom: 450 / 1.5 = 300, and the drag of 135 becomes 90, half
    // of 180. On the logarithmic taper from 20 to 20000, position 0.5 is the geometric mean, about
    // 632.5. With the zoom ignored the position would be 135 / 180 = 0.75.
    pc->mouseDown({450, 300}, 1, false);       // (300, 200) in panel points
    pc->mouseDragged({450, 300 - 135}, false); // 90 panel points up: position 0.5
    pc->mouseUp();
    expectEvents(log->events,
                 {{kBegin, kFreq}, {kSet, kFreq, float(std::sqrt(20.0 * 20000))}, {kEnd, kFreq}});
}

TEST_F(PanelInput, SteppedKnobsStepPer16PointsAndOnAClick) {
    setParameter(kMode, 1);
    add(control(kSteppedKnob, kMode, {200, 200}, 19));

    pc->mouseDown({200, 200}, 1, false);
    // The drag itself sends 1 + 2 = 3, and the release after it adds no further step.
    pc->mouseDragged({200, 176}, false); // 24 / 16 = 1.5 rounds to 2 steps
    pc->mouseUp();
    expectEvents(log->events, {{kBegin, kMode}, {kSet, kMode, 3}, {kEnd, kMode}});

    log->clear();
    // A press without movement steps on the release, since only then is it certain that no drag
    // follows.
    pc->mouseDown({200, 200}, 1, false);
    pc->mouseUp();
    expectEvents(log->events, {{kBegin, kMode}, {kSet, kMode, 4}, {kEnd, kMode}});

    setParameter(kMode, 6);
    // The control keeps its own copy of the value. The poll brings the 6 over from the unit, and
    // the click steps on from there.
    pc->poll();
    log->clear();
    pc->mouseDown({200, 200}, 1, false);
    pc->mouseDragged({201, 201}, false); // within 2 points: still a click
    pc->mouseUp();
    // A click on the last position wraps to the first.
    expectEvents(log->events, {{kBegin, kMode}, {kSet, kMode, 0}, {kEnd, kMode}});
}

TEST_F(PanelInput, DoubleClickRestoresTheDefaultAndKeepsTheGestureOpen) {
    setParameter(kGain, 10);
    Control& gain = add(control(kKnob, kGain, {200, 200}, 20));
    // gain refers to the control inside the panel, so this change takes effect there.
    gain.defaultValue = -6;

    pc->mouseDown({200, 200}, 2, false);
    // No end event comes until the button is released, so the host sees the reset and the drag
    // after it as one gesture.
    expectEvents(log->events, {{kBegin, kGain}, {kSet, kGain, -6}});
    // 45 / 180 × 48 = 12, so the drag leads from -6 to 6.
    pc->mouseDragged({200, 200 - 45}, false); // a drag goes on from the default
    pc->mouseUp();
    expectEvents(log->events,
                 {{kBegin, kGain}, {kSet, kGain, -6}, {kSet, kGain, 6}, {kEnd, kGain}});
}

TEST_F(PanelInput, DoubleClickOnASteppedKnobDoesNotStepOnTheRelease) {
    setParameter(kMode, 5);
    add(control(kSteppedKnob, kMode, {200, 200}, 19)); // default 3

    pc->mouseDown({200, 200}, 1, false);
    pc->mouseUp();
    // The first click has already stepped from 5 to 6. This press sets the default of 3 at once;
    // if its release stepped as well, the value would end at 4.
    pc->mouseDown({200, 200}, 2, false);
    pc->mouseUp();
    expectEvents(log->events, {{kBegin, kMode},
                               {kSet, kMode, 6},
                               {kEnd, kMode},
                               {kBegin, kMode},
                               {kSet, kMode, 3},
                               {kEnd, kMode}});
    EXPECT_EQ(parameter(kMode), 3);
}

TEST_F(PanelInput, ClicksOnSwitchesSendAWholeGestureOnThePress) {
    struct Case {
        const char* name;
        Control c;
        float start;
        CGPoint press;
        float sent; // NAN: nothing sent
    };
    Control toggle = control(kToggle, kSwitch, {100, 100}, 1);
    Control button = control(kButton, kSwitch, {100, 100}, 0.85);
    Control selector = control(kSelector, kChoice, {100, 100}, 18);
    selector.valueLabels = {"A", "B", "C", "D"};
    Control radio = control(kRadioRow, kChoice, {100, 100}, 1);
    radio.valueLabels = {"A", "B", "C", "D"};
    // Outside its radius of 18 the selector picks the position nearest to the angle; inside, it
    // steps on and wraps after the last. The point (-20, -14) from the centre lies about 55
    // degrees left of twelve, so (-55 + 55) / (110 / 3) gives index 0. In the radio row, x = 127
    // is 10 points right of the third cell's centre at 117.
    const Case cases[] = {
        {"toggle at 0", toggle, 0, {100, 130}, 1},
        {"toggle at 1", toggle, 1, {80, 70}, 0},
        {"button at 0", button, 0, {100, 122}, 1},
        {"button at 1", button, 1, {100, 90}, 0},
        // On the rim at twelve o'clock: (0 + 55) / (110 / 3) = 1.5 rounds to index 2.
        {"selector rim at twelve", selector, 0, {100, 100 - 25}, 2},
        {"selector rim at the start of travel", selector, 3, {100 - 20, 100 - 14}, 0},
        {"selector knob cycles", selector, 3, {100, 100}, 0},
        {"selector knob steps", selector, 1, {105, 105}, 2},
        // Cells 34 points apart around the centre: -51, -17, 17, 51.
        {"radio third cell", radio, 0, {100 + 17 + 10, 105}, 2},
        {"radio on the selected cell", radio, 3, {151, 100}, NAN},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        pc->controls = {t.c};
        setParameter(t.c.paramId, t.start);
        pc->poll();
        log->clear();
        pc->mouseDown(t.press, 1, false);
        // No control stays active after the press, so the release has nothing to drag or to end.
        EXPECT_EQ(pc->activeControl, -1);
        pc->mouseUp();
        const uint32_t id = t.c.paramId;
        // NAN is unequal even to itself, so the case has to be found with isnan. A press that
        // changes nothing still sends an empty gesture.
        if (std::isnan(t.sent))
            expectEvents(log->events, {{kBegin, id}, {kEnd, id}});
        else
            expectEvents(log->events, {{kBegin, id}, {kSet, id, t.sent}, {kEnd, id}});
    }
}

TEST_F(PanelInput, ScrollChangesValuesWithoutGestures) {
    setParameter(kGain, 0);
    setParameter(kMode, 3);
    add(control(kKnob, kGain, {100, 100}, 20));
    add(control(kSteppedKnob, kMode, {300, 100}, 20));
    add(control(kToggle, kSwitch, {500, 100}, 1));

    // The full range takes 150 wheel units, or 1500 with shift. The first scroll adds 3 / 150 × 48
    // = 0.96 and the second takes off 1.5 / 1500 × 48 = 0.048, leaving 0.912.
    pc->scroll({100, 100}, 3, false);
    pc->scroll({100, 100}, -1.5, true);
    // The half notch is not saved up: the -1 after it still moves a whole step, from 3 to 2.
    pc->scroll({300, 100}, 0.5, false); // less than a notch: nothing
    pc->scroll({300, 100}, -1, false);
    pc->scroll({500, 100}, 1, false); // toggles ignore the wheel
    pc->scroll({700, 100}, 1, false); // nothing there
    const double afterWheel = 0 + 3.0 / 150 * 48;
    expectEvents(log->events, {{kSet, kGain, float(afterWheel)},
                               {kSet, kGain, float(afterWheel - 1.5 / 1500 * 48)},
                               {kSet, kMode, 2}});

    setParameter(kMode, 0);
    pc->poll();
    log->clear();
    // At 0 two notches down leave the value where it is, and an unchanged value is not sent. A
    // click, by contrast, wraps at the end.
    pc->scroll({300, 100}, -2, false);
    EXPECT_TRUE(log->events.empty()) << "stepped knobs do not wrap on the wheel";
}

TEST_F(PanelInput, LockedHiddenAndClosedDrawerControlsIgnoreInput) {
    Control locked = control(kKnob, kOutput, {100, 100}, 20);
    locked.lockParam = kAuto;
    Control hidden = control(kToggle, kSwitch, {300, 100}, 1);
    bool show = false;
    // The lambda holds show by reference, so setting it to true further down makes the control
    // visible without replacing it.
    hidden.visible = [&](const PanelController&) { return show; };
    Control inDrawer = control(kToggle, kSwitch, {500, 400}, 1);
    inDrawer.inDrawer = true;
    Control below = control(kToggle, kSwitch, {100, 100}, 1); // under the locked knob
    pc->controls = {locked, hidden, inDrawer, below};
    pc->drawerHeight = 132;
    setParameter(kAuto, 1);
    pc->poll();
    log->clear();

    EXPECT_EQ(pc->hit({100, 100}), 3) << "a locked control lets the press through";
    // The scroll passes the locked knob and lands on the toggle under it, which ignores the wheel,
    // so nothing is logged.
    pc->scroll({100, 100}, 5, false);
    pc->mouseDown({300, 100}, 1, false);
    pc->mouseDown({500, 400}, 1, false);
    pc->mouseUp();
    EXPECT_TRUE(log->events.empty()) << describe(log->events);

    setParameter(kAuto, 0);
    show = true;
    pc->drawerOpen = true;
    pc->poll();
    // Once unlocked, the knob at index 0 takes the press before the toggle at index 3 in the same
    // place.
    EXPECT_EQ(pc->hit({100, 100}), 0);
    EXPECT_EQ(pc->hit({300, 100}), 1);
    EXPECT_EQ(pc->hit({500, 400}), 2);
}

TEST_F(PanelInput, HitAreasByKind) {
    Control knob = control(kKnob, kGain, {100, 100}, 20);
    knob.innerRadius = 5;
    Control selector = control(kSelector, kChoice, {100, 100}, 10);
    Control trim = control(kTrimPot, kGain, {100, 100}, 10);
    Control radio = control(kRadioRow, kChoice, {100, 100}, 1);
    radio.valueLabels = {"A", "B"};
    Control column = radio;
    column.vertical = true;
    Control empty = radio;
    empty.valueLabels.clear();
    // The table holds references, so the controls must be locals that outlive it. Limits count as
    // inside: the knob of size 20 answers at 20 + 6 = 26 points but not at 26.5. The selector
    // reaches 32 points up, yet not 15 down. The second radio cell is centred at x = 117, so (132,
    // 111) is 15 and 11 points away from its centre.
    const struct {
        const char* name;
        const Control& c;
        CGPoint p;
        bool hit;
    } cases[] = {
        {"knob rim + 6", knob, {126, 100}, true},
        {"knob beyond", knob, {126.5, 100}, false},
        {"knob inside inner radius", knob, {104, 100}, false},
        {"selector 32 up", selector, {100, 68}, true},
        {"selector below its rim", selector, {100, 115}, false},
        {"trim pot rim + 8", trim, {100, 118}, true},
        {"radio cell edge", radio, {100 + 17 + 15, 111}, true},
        {"radio between rows", radio, {100, 112}, false},
        {"column second cell", column, {100, 112 + 11}, true},
        {"radio without labels", empty, {100, 100}, false},
    };
    for (const auto& t : cases) {
        pc->controls = {t.c};
        // hit() returns an index, and the only control has index 0, so any other result counts as
        // a miss.
        EXPECT_EQ(pc->hit(t.p) == 0, t.hit) << t.name;
    }
}

TEST_F(PanelInput, HotSpotsComeFirstAndTheLaterOneWins) {
    add(control(kToggle, kSwitch, {100, 20}, 1));
    std::vector<std::string> ran;
    CGPoint at{};
    pc->hotSpots.push_back({CGRectMake(50, 0, 100, 40),
                            [&](PanelController&, CGPoint p) {
                                ran.push_back("first");
                                at = p;
                            },
                            {}});
    pc->hotSpots.push_back({CGRectMake(90, 0, 30, 40),
                            [&](PanelController&, CGPoint) { ran.push_back("second"); },
                            {}});
    bool enabled = false;
    // The third member decides whether the spot is active. The two spots above leave it empty and
    // still react.
    pc->hotSpots.push_back({CGRectMake(90, 0, 30, 40),
                            [&](PanelController&, CGPoint) { ran.push_back("disabled"); },
                            [&](const PanelController&) { return enabled; }});
    pc->scale = 2;

    // At zoom 2 this press is (100, 20) in panel points, inside all three spots. The last one is
    // disabled, so the second runs. The next press, at (60, 20), lies in the first spot only, and
    // the handler gets the point already unzoomed.
    pc->mouseDown({200, 40}, 1, false);
    pc->mouseUp();
    pc->mouseDown({120, 40}, 1, false);
    pc->mouseUp();
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(at, (CGPoint{60, 20}));
    EXPECT_TRUE(log->events.empty()) << "the control under the hot spots is not reached";
}

TEST_F(PanelInput, MouseHookClaimsPressesBeforeGripAndControls) {
    add(control(kToggle, kSwitch, {100, 100}, 1));
    std::vector<std::string> calls;
    bool claim = true;
    // Phase 0 is the press, 1 a drag and 2 the release. Points arrive unzoomed, so (210, 220)
    // becomes (105, 110). The click count comes with the press only, and the release passes zeros
    // and no shift.
    pc->mouseHook = [&](PanelController&, CGPoint p, int phase, int clicks, bool shift) {
        calls.push_back(std::to_string(phase) + "@" + std::to_string(int(p.x)) + "," +
                        std::to_string(int(p.y)) + " c" + std::to_string(clicks) +
                        (shift ? " shift" : ""));
        return claim;
    };
    pc->scale = 2;
    pc->mouseDown({200, 200}, 2, true);
    pc->mouseDragged({210, 220}, true);
    pc->mouseUp();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"0@100,100 c2 shift", "1@105,110 c0 shift", "2@0,0 c0"}));
    EXPECT_TRUE(log->events.empty());

    // The answer to the press decides who gets the rest of the gesture: when the hook declines,
    // the toggle below handles the press.
    claim = false;
    calls.clear();
    pc->mouseDown({200, 200}, 1, false);
    pc->mouseUp();
    EXPECT_EQ(calls.size(), 1u) << "a declined press is not followed";
    expectEvents(log->events, {{kBegin, kSwitch}, {kSet, kSwitch, 1}, {kEnd, kSwitch}});
}

TEST_F(PanelInput, ResizeGripZoomsWithinItsLimitsAndStoresOnRelease) {
    int resizes = 0;
    pc->resizeHook = [&] { ++resizes; };
    // Reads the stored zoom afresh at each call. The check for 0 before the release needs a test
    // that starts without a stored zoom.
    auto stored = [] {
        return plat::UserDefaults::standard().doubleForKey("QUORVEL.paneltest.uiScale");
    };

    pc->mouseDown({950, 320}, 1, false); // 10 points inside the corner
    EXPECT_TRUE(pc->resizing);
    // 96 points are a tenth of the panel width of 960, so the zoom goes from 1.0 to 1.1.
    pc->mouseDragged({950 + 96, 320}, false);
    EXPECT_NEAR(pc->scale, 1.1, 1e-12);
    EXPECT_EQ(resizes, 1);
    pc->mouseDragged({950 + 97, 320}, false); // 0.001: too small to apply
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(stored(), 0) << "nothing is stored before the release";
    // A downward drag counts scaled by width / height: 33 points down = 96 across.
    pc->mouseDragged({950, 320 + 33}, false);
    EXPECT_NEAR(pc->scale, 1.1, 1e-12);
    // The zoom is held between 0.75 and 2.0, so drags far beyond either end stop exactly there.
    pc->mouseDragged({950 + 5000, 320}, false);
    EXPECT_EQ(pc->scale, 2.0);
    pc->mouseUp();
    EXPECT_FALSE(pc->resizing);
    EXPECT_EQ(stored(), 2.0);

    // At zoom 2.0 the view measures 1920 × 660, and the grip has moved along with its corner.
    pc->mouseDown({1900, 650}, 1, false); // the corner of the zoomed view
    pc->mouseDragged({1900 - 5000, 650}, false);
    EXPECT_EQ(pc->scale, 0.75);
    pc->mouseUp();
    EXPECT_EQ(stored(), 0.75);

    resizes = 0;
    // At zoom 0.75 the view measures 720 × 247.5, so this point is 5 and 2.5 points inside the
    // corner.
    pc->mouseDown({715, 245}, 2, false); // double click in the corner resets the zoom
    pc->mouseUp();
    EXPECT_EQ(pc->scale, 1.0);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(stored(), 1.0);
    pc->mouseDown({955, 325}, 2, false);
    EXPECT_EQ(resizes, 1) << "already at 1.0";
    EXPECT_EQ(stored(), 1.0);
    EXPECT_TRUE(log->events.empty());
}

} // namespace
