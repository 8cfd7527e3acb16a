// Cellume's panel on a Cellume unit registered in-process: the controls read back from the
// controller against the parameter table, the meter and CELL lamp, the GAIN lock and the drawer.
#include "plugins/compressors/Cellume/CellumePanel.h"
#include "plugins/compressors/Cellume/Cellume.h"

#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"
#include "framework/ui/VUMeter.h"
#include "support/EffectPanelTest.h"
#include "support/ParameterEventLog.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AppKit/HeadlessWindow.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::cellume;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::EventLog;
using orv::ui::test::record;

namespace {

using CellumePanelTest =
    orvtest::EffectPanelTest<orv::Cellume, ORV_Cellume_VIEW, orv::cellume::kIdentity>;

// What the panel gives a control of its own; the rest comes from the parameter table.
struct ControlRow {
    int32_t type;
    // Does double duty: it is compared with the control's paramId and indexes kParams, so the
    // parameter table has to stay in id order for these rows to pick the right definition.
    uint32_t param;
    CGPoint center;
    double size;
    std::vector<std::string> valueLabels;
    // Expected defaultValue, kept per row because it may differ from the parameter's own default;
    // AUTO GAIN has 0 here.
    float doubleClick;
    double sweep, labelSize, labelOffset;
    int capColor;
    bool inDrawer;
    float sample; // a value and its read-out; empty: the control has none
    // Never null, since the test dereferences its first character; an empty string means that the
    // control must have no formatter at all.
    const char* readOut;
};

TEST_F(CellumePanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const std::vector<std::string> tens = {"0",  "10", "20", "30", "40", "50",
                                           "60", "70", "80", "90", "100"};
    // clang-format off
    const std::vector<ControlRow> rows = {
        {0, kGain, {345, 196}, 54,
         {"-20", "-15", "-10", "-5", "0", "5", "10", "15", "20", "25", "30"}, 0,
         0, 12, 0, 0xFFB23F, false, -2.36f, "-2.4 dB"},
        {0, kPeakReduction, {775, 196}, 54, tens, 40, 0, 12, 0, 0xFF3B2A, false, 42.6f, "43"},
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {150, 188}, 1.3, {}, 0, 0, 0, 0, -1, false, 0, ""},
        {1, kMeter, {560, 282}, 14, {"GR", "+4", "+10"}, 0, 50, 8.5, 27, -1, false, 0, ""},
        {2, kLimit, {878, 168}, 1.15, {"COMPRESS", "LIMIT"}, 0, 0, 0, 0, -1, false, 0, ""},
        {0, kHfEmphasis, {330, 388}, 24, {}, 0, 0, 9, 0, -1, true, 42.6f, "43 %"},
        {0, kAnalog, {530, 388}, 24, {}, 50, 0, 9, 0, -1, true, 42.6f, "43 %"},
        {0, kMix, {730, 388}, 24, {}, 100, 0, 9, 0, -1, true, 42.6f, "43 %"},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // Rows and controls are paired by position, so the order of pc.controls is checked too. The
    // other tests rely on that order: index 0 is GAIN, 3 is METER and 5 to 7 are the drawer knobs.
    // The size assertion above ends the test on a mismatch, before either index can run past its
    // end.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, r.doubleClick);
        EXPECT_EQ(c.label, def.name);
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_DOUBLE_EQ(c.labelOffset, r.labelOffset);
        EXPECT_EQ(c.capColor, r.capColor);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        // GAIN is the one control tied to another parameter; every other row expects -1, meaning
        // no lock.
        EXPECT_EQ(c.lockParam, r.param == kGain ? static_cast<int>(kAutoGain) : -1);
        // A formatter must exist exactly when the row has a read-out. The samples also pin the
        // rounding: GAIN shows -2.36 as "-2.4 dB" with one decimal, while 42.6 becomes "43" or "43
        // %" with none.
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }
    // The comparison covers ids, resting values and order, so adding or reordering a meter in the
    // panel fails here.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "cellume");
    // The frame is that of the closed drawer: its height of 330 ends above the drawer knobs, whose
    // centers lie at y 388.
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));

    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0x26272A);
    EXPECT_EQ(t.accent, 0xD2651A);
    EXPECT_EQ(t.led, 0xFF5A2A);
    EXPECT_EQ(t.pointer, 0xF4F1EA);
    EXPECT_EQ(t.buttonTop, 0x3A3B40);
    EXPECT_EQ(t.buttonBottom, 0x111214);
    EXPECT_EQ(t.cellLabel, 0xEDEDED);
    EXPECT_EQ(t.tick, 0x26272A);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_FALSE(t.valueGlow);
    EXPECT_FALSE(t.pointerLine);
    EXPECT_FALSE(t.tickDots);
    EXPECT_EQ(t.arcColor, -1);
    EXPECT_TRUE(t.ledGlow);
}

// The meter keeps the VU scale in every METER mode; the CELL lamp is dark without reduction,
// half lit at 4 dB and full from 8 dB.
TEST_F(CellumePanelTest, DynamicLayerShowsTheMeterAndTheCellLamp) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // The lamp values follow min(1, -gr / 8): -4 dB gives 0.5, -8 dB gives 1, and -20 dB would
    // give 2.5 but stays at 1. Together the rows pass through METER 0, 1 and 2.
    const struct {
        float vu, gr, meter;
        double lamp;
    } cases[] = {{-20, 0, 0, 0}, {-4, -4, 0, 0.5}, {1, -8, 1, 1}, {-3, -20, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("VU " + std::to_string(c.vu) + ", reduction " + std::to_string(c.gr));
        // Readings go straight into the controller, with no poll() before the drawing, so the hook
        // has to draw from exactly these values.
        pc.meters = {{kVu, c.vu}, {kGainReduction, c.gr}, {kAutoMakeup, 0}};
        pc.controls[3].value = c.meter;
        // The expected picture is built from the same drawing helpers and recorded as a list of
        // operations. The lists are compared by index, so the order of header, meter and lamp
        // counts as well as their arguments.
        const auto expected = record([&] {
            orv::ui::rack::drawHeaderDynamic(pc);
            orv::ui::VUStyle style;
            style.casing = 4;
            style.face = 3;
            style.grScale = false;
            style.title = "CELLUME";
            style.titleFont = "Futura-Bold";
            style.titleSize = 15;
            style.titleKern = 3;
            style.caption = "VU";
            style.boxed = false;
            style.needle = -1;
            style.needleBase = -1;
            // The needle gets the VU reading whatever METER is set to, the reduction reaching only
            // the lamp.
            orv::ui::drawVU(CGRectMake(428, 54, 264, 172), c.vu, style);
            orv::ui::drawLed({878, 258}, c.lamp, 0xFF3A22, "CELL", 5.5);
        });
        const auto got = record([&] { pc.dynamicHook(pc); });
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind) << "operation " << i;
            EXPECT_EQ(got[i].bounds, expected[i].bounds) << "operation " << i;
            EXPECT_EQ(got[i].color, expected[i].color) << "operation " << i;
            EXPECT_EQ(got[i].text, expected[i].text) << "operation " << i;
        }
    }
}

// AUTO GAIN on (the default) shades GAIN, which then ignores the mouse.
TEST_F(CellumePanelTest, GainIsLockedWhileAutoGainIsOn) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    plat::HeadlessWindow window(view, 1);
    // The log has to be listening before the first mouse event, or an early change would go
    // unnoticed.
    EventLog log(au);
    EXPECT_TRUE(pc.isLocked(pc.controls[0]));
    // The drag starts on GAIN's exact center and covers 60 points, so the missing events come from
    // the lock and not from a missed knob.
    window.mouseDown({345, 196});
    window.mouseDragged({345, 136});
    window.mouseUp({345, 136});
    window.scrollWheel({345, 196}, 3);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(parameter(kGain), 0);

    setParameter(kAutoGain, 0);
    // The parameter was changed on the unit, not in the controller; poll() brings the controller
    // up to date before the lock is queried again.
    pc.poll();
    EXPECT_FALSE(pc.isLocked(pc.controls[0]));
}

// HF EMPHASIS, ANALOG and MIX and their captions only with the drawer open; "MODE" always.
TEST_F(CellumePanelTest, DrawerControlsAndCaptionsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // Each call records the static layer afresh and keeps only its text, so it must be repeated
    // after the drawer changes state.
    const auto texts = [&] {
        std::vector<std::string> found;
        for (const plat::DrawOp& op : record([&] { pc.staticHook(pc); }))
            if (op.kind == plat::DrawOp::Kind::Text) found.push_back(op.text);
        return found;
    };
    // Matches a whole drawn string, so a caption split over two text operations would not be
    // found.
    const auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    const char* captions[] = {"tames sibilance in the detector", "tube & transformer color",
                              "parallel blend with the dry signal"};
    const CGPoint knobs[] = {{330, 388}, {530, 388}, {730, 388}};

    // toggleDrawer() flips the state, so the closed start must hold or both halves of the test
    // would check the wrong state.
    ASSERT_FALSE(pc.drawerOpen);
    auto closed = texts();
    EXPECT_TRUE(has(closed, "MODE"));
    EXPECT_TRUE(has(closed, "OPTICAL LEVELING AMPLIFIER"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(has(closed, captions[i]));
        EXPECT_EQ(pc.hit(knobs[i]), -1);
    }

    pc.toggleDrawer();
    auto open = texts();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(has(open, captions[i]));
        // Captions, knob centers and controls share one order: i = 0 is HF EMPHASIS at control 5,
        // and i = 2 is MIX at control 7. While the drawer is closed the same points hit nothing
        // and give -1.
        EXPECT_EQ(pc.hit(knobs[i]), 5 + i);
    }
}

} // namespace
