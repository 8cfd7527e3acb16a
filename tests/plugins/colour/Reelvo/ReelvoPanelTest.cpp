// Reelvo's panel on a Reelvo unit registered in-process: the control layout read back from the
// controller, the transport animation, the artwork where it has logic, and rendered pictures.
#include "plugins/colour/Reelvo/ReelvoPanel.h"
#include "plugins/colour/Reelvo/Reelvo.h"
#include "plugins/colour/Reelvo/ReelvoArt.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"

#include "framework/ui/Bracket.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Theme.h"
#include "support/PanelHostFixture.h"
#include "support/RegisteredEffect.h"
#include "support/UiTestSupport.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/HeadlessWindow.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace orv::reelvo;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
using orv::ui::test::textCentre;
namespace art = orv::reelvo_art;
using Kind = plat::DrawOp::Kind;

namespace {

using View = ORV_Reelvo_VIEW;

// Checks the panel from four sides: controller state read back from a live unit, numeric steps of
// the reel animation, recorded drawing operations, and pixels of rendered frames. Fixture tests
// create a unit in SetUp, bind a view to it and reach the controller through that view, while the
// animation and most artwork tests pass plain numbers straight to the drawing code. The expected
// reel state is rebuilt from formulas written out again here, so a change to those constants in
// the artwork has to be repeated in this file. Where a test changes a parameter on the unit, it
// calls poll() before drawing.
AudioComponent reelvoComponent() {
    return orvtest::registeredEffect<orv::Reelvo>(kIdentity);
}

class ReelvoPanelTest : public orv::ui::test::PanelHostFixture {
protected:
    void SetUp() override {
        PanelHostFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so the tests can use `au` without
        // checking it.
        ASSERT_EQ(AudioComponentInstanceNew(reelvoComponent(), &au), noErr);
    }
    // Binds a new view to the fixture's unit. Tests hold the returned pointer in a local for as
    // long as they use the controller reference taken from it.
    std::shared_ptr<View> makeView() {
        auto v = std::make_shared<View>();
        v->initWithAU(au);
        return v;
    }
};

// What the panel table gives a control of its own; the rest comes from the parameter table.
struct ControlRow {
    // Compared with Control::type as a bare number. Types 5 and 1 are the stepped kinds with
    // position names, and 3 is the button.
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    std::optional<std::string> caption;   // none: the parameter's name
    std::vector<std::string> valueLabels; // position names or scale legends
    std::optional<float> doubleClick;     // the panel's own double-click value
    double sweep, labelSize, spacing;
    int capColor, knobStyle;
    bool inDrawer;
    // Used only where the control has a formatter; the rows without a read-out leave it at 0.
    float sample;        // a value for the read-out
    const char* readOut; // empty: no read-out
};

TEST_F(ReelvoPanelTest, ControlsMetersThemeAndCaptionsAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const std::vector<std::string> byTwo = {"0", "2", "4", "6", "8", "10"};
    // clang-format off
    const std::vector<ControlRow> rows = {
        {5, kMachine, {218, 278}, 1.1, "", {"STUDIO", "MASTER", "CASSETTE"}, {}, 0, 0, 1.9, -1, -1, false, 0, ""},
        {0, kWow, {482, 236}, 20, {}, byTwo, {}, 0, 8.5, 1, 0xD8452E, -1, false, 0, ""},
        {0, kNoise, {574, 236}, 20, {}, byTwo, {}, 0, 8.5, 1, 0xD8452E, -1, false, 0, ""},
        {0, kRecLevel, {724, 152}, 48, {}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {},
         0, 11, 1, -1, 7, false, 0, ""},
        {5, kSpeed, {724, 278}, 1.1, "", {"7.5", "15", "30"}, {}, 0, 0, 1.2, -1, -1, false, 0, ""},
        // The AUTO GAIN button's double-click turns it on, though the parameter's default is off.
        {3, kAutoGain, {862, 222}, 0.8, {}, {}, 1.0f, 0, 0, 1, -1, -1, false, 0, ""},
        {1, kCal, {200, 388}, 20, {}, {"+3", "+6", "+9"}, {}, 70, 9, 1, 0xD8452E, -1, true, 0, ""},
        {1, kBias, {300, 388}, 20, {}, {"UNDER", "NORM", "OVER"}, {}, 70, 9, 1, 0xD8452E, -1, true, 0, ""},
        {0, kHeadBump, {410, 388}, 22, {}, byTwo, {}, 0, 9, 1, 0xD8452E, -1, true, 0, ""},
        {0, kReproLf, {520, 388}, 20, {}, {"-4", "-2", "0", "2", "4"}, {}, 0, 9, 1, 0xD8452E, -1, true, 1.5f, "+1.5 dB"},
        {0, kReproHf, {620, 388}, 20, {}, {"-8", "-4", "0", "4", "8"}, {}, 0, 9, 1, 0xD8452E, -1, true, -3.5f, "-3.5 dB"},
        {0, kMix, {735, 388}, 22, {}, {}, {}, 0, 9, 1, 0xD8452E, -1, true, 60, "60 %"},
        {0, kLevelOut, {845, 388}, 22, {}, {"-12", "0", "12"}, {}, 0, 9, 1, 0xD8452E, -1, true, 1.5f, "+1.5 dB"},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // Rows and controls are paired by index, so the table has to stay in the panel's own order; a
    // control inserted in the middle shifts every comparison after it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        // Parameter ids double as indices into kParams.
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        // No caption and an empty caption differ: a row with {} expects the parameter's name,
        // while "" on MACHINE and SPEED expects a blank label.
        EXPECT_EQ(c.label, r.caption.value_or(def.name));
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        // Invariants: the parameter's range and default (unless the panel has its own), one
        // position name per position, scale legends over the whole range.
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        // Only AUTO GAIN has a value of its own here, 1 in place of the parameter's default; the
        // other rows fall back to the table.
        EXPECT_EQ(c.defaultValue, r.doubleClick.value_or(def.defaultValue));
        // The button is kept out because it has no position names to count. Its empty list also
        // skips the scale branch, as does MIX's.
        if (orv::ui::isStepped(c) && c.type != orv::ui::kButton) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        } else if (!c.valueLabels.empty()) {
            // Legends are parsed as numbers, so LEVEL OUT's "-12" must equal the parameter's
            // minimum and "12" its maximum. A position name such as "UNDER" would make stof throw,
            // which is why stepped controls take the other branch.
            EXPECT_EQ(std::stof(c.valueLabels.front()), def.minValue);
            EXPECT_EQ(std::stof(c.valueLabels.back()), def.maxValue);
        }
        // LEVEL OUT is the one control locked by another parameter; -1 stands for no lock.
        EXPECT_EQ(c.lockParam, r.param == kLevelOut ? static_cast<int>(kAutoGain) : -1);
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_DOUBLE_EQ(c.spacing, r.spacing);
        EXPECT_EQ(c.capColor, r.capColor);
        EXPECT_EQ(c.knobStyle, r.knobStyle);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        // Checked in both directions: a row with a read-out needs a formatter, and a row without
        // one must not have it.
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }

    // The second number of a pair matches what the unit reports for that meter after a reset, -20
    // for the tape level and 0 for the makeup.
    const std::vector<std::pair<uint32_t, float>> meters = {{kTapeLevel, -20}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "reelvo");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    EXPECT_TRUE(pc.pollHook);
    // The theme comes from a free function and not from the controller, so it is read after the
    // view has been built.
    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0x2B241B);
    EXPECT_EQ(t.accent, 0x8A2A1A);
    EXPECT_EQ(t.led, 0xD8452E);
    EXPECT_EQ(t.cellLabel, 0xEDEDED);
    EXPECT_EQ(t.buttonTop, 0x3A3B40);
    EXPECT_EQ(t.tick, 0x2B241B);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_EQ(t.arcColor, -1);
    EXPECT_TRUE(t.ledGlow);

    // The face plate in the panel's cream look; drawer captions only with the drawer open.
    const auto staticTexts = [&] {
        // Runs the static hook under the recorder afresh at each call, so the result reflects the
        // drawer's state at that moment.
        std::vector<std::string> texts;
        for (const plat::DrawOp& op : record([&] { pc.staticHook(pc); }))
            if (op.kind == Kind::Text) texts.push_back(op.text);
        return texts;
    };
    const auto has = [](const std::vector<std::string>& v, const char* s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    auto texts = staticTexts();
    for (const char* s : {"REELVO", "ANALOG TAPE", "MACHINE", "TAPE", "SPEED  \u00B7  IPS"})
        EXPECT_TRUE(has(texts, s)) << s;
    // The drawer starts closed, so its captions must be absent before the toggle and present after
    // it.
    EXPECT_FALSE(has(texts, "tape calibration \u00B7 bias"));
    pc.toggleDrawer();
    // Opening the drawer adds 132 points of height, from 330 to 462; the width stays the same.
    EXPECT_EQ(view->frame().size, (CGSize{960, 462}));
    texts = staticTexts();
    for (const char* s : {"tape calibration \u00B7 bias", "head bump \u00B7 repro EQ",
                          "blend \u00B7 final level (AUTO GAIN off)"})
        EXPECT_TRUE(has(texts, s)) << s;
}

// --- Transport animation ------------------------------------------------------------------------

struct AnimateCase {
    const char* what;
    // Copied before animateReels runs on it, so the case list itself is never changed by the test.
    art::Reels before;
    double now;
    art::TransportInputs in;
    art::Reels after; // expected
    // The value animateReels must return for this step.
    bool redraw;
};

double reelStep(double dt, double w, double fraction) {
    // Angle is tape travel over pack radius, turned from radians to degrees. The squared radius
    // grows linearly with the wound fraction, from 24 when empty (576) to 62 when full (576 + 3268
    // = 3844).
    return dt * w / std::sqrt(576 + 3268 * fraction) * 180 / std::numbers::pi;
}
double cassetteStep(double dt, double w, double fraction) {
    // The same relation for the cassette's smaller packs: radius 12 when empty and 31 when full,
    // since 144 + 817 = 961.
    return dt * w / std::sqrt(144 + 817 * fraction) * 180 / std::numbers::pi;
}

std::vector<AnimateCase> animateCases() {
    std::vector<AnimateCase> cases;
    // Machine 0 has a base speed of 140 and SPEED 2 doubles it, so the tape runs at 280 once the
    // run level reaches 1.
    const art::TransportInputs playing{
        .machine = 0, .speed = 2, .wow = 0, .tapeLevel = -6, .active = true};
    // Differs from `playing` only in `active`. The tape level is still -6, yet the needle is
    // expected to head for -20, because an inactive transport ignores the reading.
    const art::TransportInputs idle{
        .machine = 0, .speed = 2, .wow = 0, .tapeLevel = -6, .active = false};
    art::Reels r; // fresh: angleB 40, pack 0.85, stopped, vuDb -20

    { // The first poll: no time has passed; the needle jumps to the reading.
        // Expected states start as a copy of the state before, so a field not assigned below is
        // asserted to stay unchanged. Here the angles, the pack and the run level must not move.
        art::Reels after = r;
        after.lastTime = 1000;
        after.vuDb = -6;
        cases.push_back({"first poll", r, 1000, playing, after, true});
    }
    { // A long pause counts as 0.1 s; the run level rises at 3.5 per second.
        art::Reels b = r;
        b.lastTime = 1000;
        art::Reels after = b;
        // The clock takes the real time, 1005, although only 0.1 s is played. The remaining 4.9 s
        // are dropped and not caught up on the next poll.
        after.lastTime = 1005;
        after.totalTime = 0.1;
        after.run = 0.35;
        after.vuDb = -6;
        // The run level already raised in this step drives the tape: 280 * 0.35 = 98.
        const double w = 140 * 2 * 0.35;
        // Both radii come from the pack before this step. At 0.85 the supply radius is about 57.9,
        // so 9.8 of tape turns it about 9.7 degrees.
        after.angleA = reelStep(0.1, w, 0.85);
        // The take-up reel holds the other 0.15, with a radius of about 32.7, so the same tape
        // turns it further, about 17.2 degrees.
        after.angleB = 40 + reelStep(0.1, w, 0.15);
        // At the full speed of 280, a whole pack would take 67200 / 280 = 240 s to run off.
        after.pack = 0.85 - w * 0.1 / 67200;
        cases.push_back({"pause capped at 0.1 s", b, 1005, playing, after, true});
    }
    { // Coasting: the run level falls at 1.5 per second; the needle eases toward -20 dB at 6/s.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 1;
        b.vuDb = 0;
        art::Reels after = b;
        after.lastTime = 1000.05;
        after.totalTime = 0.05;
        after.run = 1 - 0.075;
        // 6 * 0.05 = 0.3 of the way from 0 to -20 gives -6. The arithmetic is done in float
        // because vuDb is compared as one.
        after.vuDb = static_cast<float>(0 + std::min(6.0f * 0.05f, 1.0f) * -20.0f);
        // The lowered run level is used here too: 280 * 0.925 = 259.
        const double w = 280 * after.run;
        after.angleA = reelStep(0.05, w, 0.85);
        after.angleB = 40 + reelStep(0.05, w, 0.15);
        after.pack = 0.85 - w * 0.05 / 67200;
        cases.push_back({"coasting", b, 1000.05, idle, after, true});
    }
    { // Below 0.002 the run level snaps to 0; a needle moving by less than 0.02 dB asks for no
        // redraw.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 0.0021;
        b.vuDb = -19.99f;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.1;
        // A fall of 1.5 * 0.1 = 0.15 is far more than the 0.0021 left. With the run level at 0,
        // the angles and the pack keep their old values within this same step.
        after.run = 0;
        after.vuDb = -19.99f + 0.6f * (-20.0f - -19.99f);
        // The needle moves by 0.6 * 0.01 = 0.006 dB, below the redraw limit, and the reels stand
        // still, so false is expected even though the state was updated.
        cases.push_back({"snap to stop", b, 1000.1, idle, after, false});
    }
    { // Wow wobbles the speed; MACHINE 1.6 rounds to the cassette, SPEED 0.5 to 15 ips.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 1;
        b.totalTime = 0.2;
        // With half the tape on either side, both packs have the same radius and turn by the same
        // angle.
        b.pack = 0.5;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.3;
        after.vuDb = -6;
        // The sines take the total time after this step, 0.3, not 0.2. WOW at 10 gives the full
        // depth of 1.0, so the factor is about 1.072 and the speed about 96.4 instead of 90.
        const double w = 90 * 1 *
                         (1 + 1.0 * (0.06 * std::sin(2 * std::numbers::pi * 0.8 * 0.3) +
                                     0.02 * std::sin(2 * std::numbers::pi * 7 * 0.3)));
        after.angleA = cassetteStep(0.1, w, 0.5);
        after.angleB = 40 + cassetteStep(0.1, w, 0.5);
        after.pack = 0.5 - w * 0.1 / 67200;
        cases.push_back(
            {"wow on the cassette",
             b,
             1000.1,
             {.machine = 1.6f, .speed = 0.5f, .wow = 10, .tapeLevel = -6, .active = true},
             after,
             true});
    }
    { // Out-of-range MACHINE and SPEED are clamped: master reels at 30 ips.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 1;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.1;
        after.vuDb = -6;
        // MACHINE 1.2 rounds to 1, with a base speed of 110. SPEED 7 lies above the last position
        // and is taken as 2, which doubles it to 220.
        after.angleA = reelStep(0.1, 110 * 2, 0.85);
        after.angleB = 40 + reelStep(0.1, 220, 0.15);
        after.pack = 0.85 - 220 * 0.1 / 67200;
        cases.push_back({"clamped",
                         b,
                         1000.1,
                         {.machine = 1.2f, .speed = 7, .wow = 0, .tapeLevel = -6, .active = true},
                         after,
                         true});
    }
    { // An almost empty supply reel starts the rewind.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 1;
        b.pack = 0.0201;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.1;
        after.vuDb = -6;
        after.angleA = reelStep(0.1, 280, 0.0201);
        after.angleB = 40 + reelStep(0.1, 280, 1 - 0.0201);
        // 28 / 67200 takes the pack from 0.0201 to about 0.01968, low enough to start the rewind.
        after.pack = 0.0201 - 280 * 0.1 / 67200;
        // The flag is set at the end of the step: the reels still turn forward in this one and run
        // backwards from the next.
        after.rewinding = true;
        cases.push_back({"rewind starts", b, 1000.1, playing, after, true});
    }
    { // The rewind runs while stopped, backwards, and leaves the angles unwrapped.
        art::Reels b = r;
        b.lastTime = 1000;
        b.pack = 0.8;
        b.angleA = 10;
        b.rewinding = true;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.1;
        // The rewind refills a third of the full pack per second, whatever the run level, which is
        // 0 here.
        after.pack = 0.8 + 0.1 / 3;
        // Unlike playback, the rewind takes the pack after the step, 0.8333: 90 * (1.2 - 0.4167) =
        // 70.5 degrees back, from 10 to -60.5. The supply reel slows as it fills, and the take-up
        // reel speeds up.
        after.angleA = 10 - 900 * 0.1 * (1.2 - 0.5 * after.pack);
        after.angleB = 40 - 900 * 0.1 * (0.7 + 0.5 * after.pack);
        cases.push_back({"rewinding while stopped", b, 1000.1, idle, after, true});
        // Continues from the expected result of the case above, so a mistake there carries into
        // this one.
        art::Reels done = after;
        done.lastTime = 1000.2;
        done.totalTime = 0.2;
        // Another third of 0.1 would give 0.8667. The pack stops at 0.85, and the angles below are
        // worked out with that capped value.
        done.pack = 0.85;
        done.angleA = after.angleA - 900 * 0.1 * (1.2 - 0.5 * 0.85);
        done.angleB = after.angleB - 900 * 0.1 * (0.7 + 0.5 * 0.85);
        done.rewinding = false;
        cases.push_back({"rewind completes", after, 1000.2, idle, done, true});
    }
    { // A negative angle left by a rewind stays negative through the wrap.
        art::Reels b = r;
        b.lastTime = 1000;
        b.run = 1;
        b.angleA = -390;
        art::Reels after = b;
        after.lastTime = 1000.1;
        after.totalTime = 0.1;
        after.vuDb = -6;
        // The step is about 27.7 degrees, which gives -362.3. fmod keeps the sign of its first
        // operand, so the wrap leaves about -2.3 and not 357.7.
        after.angleA = std::fmod(-390 + reelStep(0.1, 280, 0.85), 360);
        after.angleB = 40 + reelStep(0.1, 280, 0.15);
        after.pack = 0.85 - 280 * 0.1 / 67200;
        cases.push_back({"negative angle wraps to negative", b, 1000.1, playing, after, true});
    }
    return cases;
}

TEST(ReelvoTransport, AnimateReelsFollowsTheClockTheRunLevelAndTheTape) {
    for (const AnimateCase& c : animateCases()) {
        SCOPED_TRACE(c.what);
        art::Reels r = c.before;
        EXPECT_EQ(art::animateReels(r, c.now, c.in), c.redraw);
        // Subtracting clock values near 1000 loses about 1e-13 s, so results that depend on
        // elapsed time get a tolerance.
        EXPECT_NEAR(r.angleA, c.after.angleA, 1e-9);
        EXPECT_NEAR(r.angleB, c.after.angleB, 1e-9);
        EXPECT_NEAR(r.pack, c.after.pack, 1e-12);
        EXPECT_NEAR(r.run, c.after.run, 1e-12);
        EXPECT_NEAR(r.totalTime, c.after.totalTime, 1e-9);
        // Stored as passed in, with no arithmetic on it, so it can be compared much more tightly
        // than the values derived from elapsed time.
        EXPECT_DOUBLE_EQ(r.lastTime, c.after.lastTime);
        // The needle is a float, so it gets the widest tolerance.
        EXPECT_NEAR(r.vuDb, c.after.vuDb, 1e-5);
        EXPECT_EQ(r.rewinding, c.after.rewinding);
    }
}

// --- Artwork ------------------------------------------------------------------------------------

std::vector<plat::DrawOp> ofKind(const std::vector<plat::DrawOp>& ops, Kind k) {
    // Keeps the order of drawing, which the tape path test relies on when it takes the first and
    // the third stroke.
    std::vector<plat::DrawOp> out;
    for (const auto& op : ops)
        if (op.kind == k) out.push_back(op);
    return out;
}

TEST(ReelvoArt, WindingLinesFillThePackBeyondTheHub) {
    // Winding lines are recognised by their line width of 0.4; half the width of a stroke's bounds
    // is its radius.
    const auto windingRadii = [](double P) {
        std::vector<double> radii;
        for (const auto& op : record([&] { art::drawReel({100, 100}, 70, P, 0, art::kReels[0]); }))
            if (op.kind == Kind::Stroke && op.path.lineWidth == 0.4)
                radii.push_back(op.bounds.size.width / 2);
        return radii;
    };
    // The lines start at the hub radius of 24 and stay inside the pack, so a pack of exactly 24
    // has none.
    EXPECT_TRUE(windingRadii(24).empty());
    // The second line would lie at 26.2, outside this pack, so only the one at the hub is left.
    const auto radii = windingRadii(art::reelPackRadius(0.02)); // 25.3
    ASSERT_EQ(radii.size(), 1u);
    EXPECT_NEAR(radii[0], 24, 1e-6);
    const double full = art::reelPackRadius(1);
    EXPECT_DOUBLE_EQ(full, 62);
    // 38 / 2.2 is 17.3, rounded up to 18 lines; the outermost lies at 24 + 17 * 2.2 = 61.4, just
    // inside 62.
    EXPECT_EQ(windingRadii(full).size(), static_cast<std::size_t>(std::ceil((62 - 24) / 2.2)));
}

TEST(ReelvoArt, TapePathAndCassettePacksFollowThePack) {
    // The ends are the extreme shapes. At 0 the supply radius is 24 and the take-up radius 62, so
    // the tape leaves at y = 166 and arrives at y = 204; at 1 the two swap.
    for (double pack : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(pack);
        // The tape leaves the supply pack at (114, 142 + rA) and reaches the take-up pack at
        // (322, 142 + rB).
        const auto strokes = ofKind(record([&] { art::drawWindow(0, 40, pack, 0); }), Kind::Stroke);
        // The tape is told from other strokes by its width together with its colour at full
        // opacity; changing either in the artwork empties this list.
        std::vector<plat::DrawOp> tape;
        for (const auto& op : strokes)
            if (op.path.lineWidth == 2.2 && op.color == orv::ui::rgb(art::kReels[0].tape, 1))
                tape.push_back(op);
        // Must be fatal, since the checks below index into the list.
        ASSERT_EQ(tape.size(), 3u);
        orv::ui::test::expectNear(orv::ui::test::firstPoint(tape[0].path),
                                  {114, 142 + std::sqrt(576 + 3268 * pack)});
        // The take-up side holds what the supply has lost, hence 1 - pack.
        orv::ui::test::expectNear(orv::ui::test::lastPoint(tape[2].path),
                                  {322, 142 + std::sqrt(576 + 3268 * (1 - pack))});

        // Cassette packs: discs of radius sqrt(144 + 817 f), left then right.
        std::vector<double> packs;
        // The packs are found by the first colour of their gradient. The check for empty stops has
        // to come before front().
        for (const auto& op : record([&] { art::drawWindow(0, 40, pack, 2); }))
            if (op.kind == Kind::LinearGradient && !op.stops.empty() &&
                op.stops.front().color == orv::ui::rgb(0x4A372A, 1))
                packs.push_back(op.bounds.size.width / 2);
        ASSERT_EQ(packs.size(), 2u);
        EXPECT_NEAR(packs[0], std::sqrt(144 + 817 * pack), 1e-6);
        EXPECT_NEAR(packs[1], std::sqrt(144 + 817 * (1 - pack)), 1e-6);
    }
}

TEST(ReelvoArt, DisplayGhostAndPlayLampFollowTheMachine) {
    const struct {
        int machine;
        const char* ghost;
        CGPoint lamp;
    } cases[] = {{0, "8888888", {218, 98}}, {1, "888888", {218, 98}}, {2, "888888", {144, 69}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        bool ghost = false, label = false, play = false;
        for (const auto& op :
             ofKind(record([&] { art::drawWindow(0, 40, 0.5, c.machine); }), Kind::Text)) {
            // The flags are gathered over the whole recording, so the test does not depend on the
            // order in which the texts are drawn.
            if (op.text == art::kStock[c.machine]) label = true;
            // Whole strings are compared, so the six eights of machines 1 and 2 do not match the
            // seven of machine 0.
            if (op.text == c.ghost) ghost = true;
            if (op.text == "PLAY") {
                play = true;
                // The caption sits 12 points below the lamp, which ties its place to the point
                // that playLampCentre returns for the same machine.
                orv::ui::test::expectNear(textCentre(op), {c.lamp.x, c.lamp.y + 12});
            }
        }
        EXPECT_TRUE(label && ghost && play);
        orv::ui::test::expectNear(art::playLampCentre(c.machine), c.lamp);
    }
}

TEST(ReelvoArt, BracketLeavesAGapAroundItsCaption) {
    const auto pieces = [](double x0, double x1, const char* caption) {
        // Keeps only strokes that both start and end on the line y = 302; the ticks leave that
        // line and drop out.
        std::vector<std::pair<CGPoint, CGPoint>> flat;
        for (const auto& op :
             ofKind(record([&] { art::bracket(x0, x1, 302, caption); }), Kind::Stroke))
            if (orv::ui::test::firstPoint(op.path).y == 302 &&
                orv::ui::test::lastPoint(op.path).y == 302)
                flat.push_back(
                    {orv::ui::test::firstPoint(op.path), orv::ui::test::lastPoint(op.path)});
        return flat;
    };
    // Font, size and letter spacing have to be those the bracket itself uses, or the expected gap
    // is wrong.
    const double w = orv::ui::textWidth("TAPE", "AvenirNext-DemiBold", 8, 2);
    auto flat = pieces(432, 624, "TAPE");
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_DOUBLE_EQ(flat[0].first.x, 432);
    // 528 is the middle of 432 and 624. The gap is the caption's width plus 14, so 7 points stay
    // free on either side.
    EXPECT_DOUBLE_EQ(flat[0].second.x, 528 - (w + 14) / 2);
    EXPECT_DOUBLE_EQ(flat[1].first.x, 528 + (w + 14) / 2);
    EXPECT_DOUBLE_EQ(flat[1].second.x, 624);
    // A caption wider than the bracket: both pieces run outward from the ticks.
    flat = pieces(100, 120, "SPEED  \u00B7  IPS");
    ASSERT_EQ(flat.size(), 2u);
    // The middle is 110 and the ticks are 10 away from it, so a caption wider than 6 points pushes
    // the ends of the gap past them.
    EXPECT_LT(flat[0].second.x, 100);
    EXPECT_GT(flat[1].first.x, 120);
}

// --- Rendered pictures --------------------------------------------------------------------------

// The window alone, for each machine and pack, at zoom 1 and 2: the floor glow carries the
// machine's hue.
TEST(ReelvoArt, WindowRendersInTheMachinesHue) {
    for (int machine = 0; machine < 3; ++machine)
        for (double pack : {0.0, 0.5, 1.0})
            for (double zoom : {1.0, 2.0}) {
                SCOPED_TRACE(std::to_string(machine) + " pack " + std::to_string(pack) + " zoom " +
                             std::to_string(zoom));
                const int w = static_cast<int>(440 * zoom), h = static_cast<int>(280 * zoom);
                plat::Bitmap bitmap(w, h);
                {
                    plat::Canvas canvas = bitmap.makeCanvas();
                    // The origin is moved by the height in pixels and y is then flipped, so
                    // drawing code that counts y downwards comes out upright. The move comes
                    // before the scale and is therefore not multiplied by the zoom.
                    canvas.translate(0, h);
                    canvas.scale(zoom, -zoom);
                    // drawWindow takes no canvas and draws into the current one. The enclosing
                    // block ends this scope before the pixels are read.
                    plat::CurrentCanvasScope scope(canvas);
                    art::drawWindow(30, 70, pack, machine);
                }
                ASSERT_EQ(bitmap.pixelWidth(), w);
                const uint32_t floor =
                    bitmap.argbAt(static_cast<int>(60 * zoom), static_cast<int>(252.5 * zoom));
                const int r = (floor >> 16) & 0xFF, g = (floor >> 8) & 0xFF, b = floor & 0xFF;
                // One ordering of the channels per machine, indexed by its number: red over green
                // over blue, blue over green over red, blue over red over green.
                const bool hue[] = {r > g && g > b, b > g && g > r, b > g && r > g};
                EXPECT_TRUE(hue[machine]) << std::hex << floor;
                // Not blank: the display's amber and the dark window both appear.
                const uint32_t display =
                    bitmap.argbAt(static_cast<int>(218 * zoom), static_cast<int>(73 * zoom));
                // Compares colour without alpha; a window filled with one flat colour would fail
                // here.
                EXPECT_NE(display & 0xFFFFFF, floor & 0xFFFFFF);
            }
}

TEST_F(ReelvoPanelTest, WholePanelRendersAtEveryMachineZoomAndDrawer) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    plat::HeadlessWindow window(view, 1);
    const struct {
        int machine;
        double zoom;
        bool drawer;
    } cases[] = {{0, 1, false}, {1, 2, true}, {2, 1, true}, {2, 2, false}};
    // One window and one controller serve all four cases, so the zoom and the drawer carry over
    // from one to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.machine) + " zoom " + std::to_string(c.zoom) + " drawer " +
                     std::to_string(c.drawer));
        setParameter(kMachine, static_cast<float>(c.machine));
        // The parameter was set on the unit; the poll lets the controller pick up the new machine
        // before the picture is made.
        pc.poll();
        pc.scale = c.zoom;
        // Toggles only on a difference, because the drawer is still as the case before left it.
        if (pc.drawerOpen != c.drawer) pc.toggleDrawer();
        if (pc.resizeHook) pc.resizeHook();
        const plat::Bitmap picture = window.render();
        EXPECT_EQ(picture.pixelWidth(), static_cast<int>(960 * c.zoom));
        // The drawer adds to the height before the zoom: the second case is 1920 by 924 pixels.
        EXPECT_EQ(picture.pixelHeight(), static_cast<int>((c.drawer ? 462 : 330) * c.zoom));
        const uint32_t floor =
            picture.argbAt(static_cast<int>(60 * c.zoom), static_cast<int>(252.5 * c.zoom));
        const int r = (floor >> 16) & 0xFF, g = (floor >> 8) & 0xFF, b = floor & 0xFF;
        const bool hue[] = {r > g && g > b, b > g && g > r, b > g && r > g};
        EXPECT_TRUE(hue[c.machine]) << std::hex << floor;
        // A point on the bare plate, clear of the window; a red value above 150 rules out a dark
        // or missing background.
        const uint32_t plate =
            picture.argbAt(static_cast<int>(700 * c.zoom), static_cast<int>(60 * c.zoom));
        EXPECT_GT((plate >> 16) & 0xFF, 150u) << "cream face plate";
    }
}

// The part of the face holding the transport window and the VU meter, drawn on the cream plate
// at `zoom` pixels per point.
plat::Bitmap faceFrame(double zoom, const std::function<void()>& draw) {
    plat::Bitmap bitmap(static_cast<int>(650 * zoom), static_cast<int>(280 * zoom));
    plat::Canvas canvas = bitmap.makeCanvas();
    canvas.translate(0, bitmap.pixelHeight());
    canvas.scale(zoom, -zoom);
    plat::CurrentCanvasScope scope(canvas);
    // Laid down before `draw`, so that translucent parts and antialiased edges blend with the
    // plate colour instead of an empty bitmap.
    canvas.fillRect(CGRectMake(0, 0, 650, 280), orv::ui::rgb(0xCBBFA3, 1));
    draw();
    return bitmap;
}

// The largest difference of one byte between two frames of one size (premultiplied ARGB), and
// how many pixels differ by more than `small`.
struct FrameDifference {
    int largest = 0;
    int beyondSmall = 0;
};
FrameDifference compareFrames(const plat::Bitmap& a, const plat::Bitmap& b, int small) {
    // Cairo requires a flush before the pixel data of a surface is read directly.
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    // The size and stride of `a` are used for both frames, so they must have equal dimensions or
    // `b` is read at the wrong places.
    const int stride = cairo_image_surface_get_stride(a.surface());
    FrameDifference d;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            int most = 0;
            for (int i = 0; i < 4; ++i) {
                const std::size_t at = static_cast<std::size_t>(y) * stride + 4 * x + i;
                most = std::max(most, std::abs(int(pa[at]) - int(pb[at])));
            }
            d.largest = std::max(d.largest, most);
            // Counts a pixel once, however many of its four bytes differ.
            if (most > small) ++d.beyondSmall;
        }
    return d;
}

// The panel keeps the parts of its face that do not move as cached pictures; a frame drawn
// through them is the frame drawn afresh, after the transport moved on, after the machine
// changed under warm layers and at another zoom.
TEST_F(ReelvoPanelTest, FaceFromCachedLayersMatchesTheFaceDrawnAfresh) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // Lives across all the cases, so a change of machine or zoom meets layers filled by the case
    // before.
    art::FaceLayers layers;
    const auto reels = [](double angleA, double angleB, double pack) {
        art::Reels r;
        r.angleA = angleA;
        r.angleB = angleB;
        r.pack = pack;
        // The needle is the same in the warm and the drawn state; only the reels and the pack move
        // between them.
        r.vuDb = -3;
        return r;
    };
    // The order matters: the machine goes from 0 to 2 to 1 at zoom 1, and the last case changes
    // only the zoom, starting from the reel state just drawn.
    const struct {
        int machine;
        double zoom;
        art::Reels warm, drawn;
    } cases[] = {
        {0, 1, reels(0, 40, 0.85), reels(-75.5, 212.25, 0.31)},
        {2, 1, reels(10, 50, 0.5), reels(33.3, 271.1, 0.02)},
        {1, 1, reels(10, 50, 0.5), reels(123.4, -17.8, 0.97)},
        {1, 2, reels(123.4, -17.8, 0.97), reels(301.2, 97.9, 0.12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.machine) + " zoom " + std::to_string(c.zoom));
        setParameter(kMachine, static_cast<float>(c.machine));
        pc.poll();
        // The picture is thrown away; this call is there to fill the layers with another reel
        // position, so a moving part wrongly kept in a layer would show up in the next frame.
        faceFrame(c.zoom, [&] { art::drawFace(pc, c.warm, &layers); });
        const plat::Bitmap cached = faceFrame(c.zoom, [&] { art::drawFace(pc, c.drawn, &layers); });
        // Without the layers argument the face is drawn directly, which gives the reference.
        const plat::Bitmap fresh = faceFrame(c.zoom, [&] { art::drawFace(pc, c.drawn); });
        const FrameDifference d = compareFrames(cached, fresh, 2);
        // Layers differ from drawing afresh only by the rounding of one more compositing step:
        // a few levels here and there, where edges are antialiased or colours translucent.
        EXPECT_LE(d.largest, 8);
        // At most one pixel in a thousand: fewer than 182 of 182000 at zoom 1, and fewer than 728
        // at zoom 2.
        EXPECT_LT(d.beyondSmall, cached.pixelWidth() * cached.pixelHeight() / 1000);
    }
}

} // namespace
