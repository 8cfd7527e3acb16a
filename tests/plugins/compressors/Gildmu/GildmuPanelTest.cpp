// Gildmu's panel on a Gildmu unit registered in-process: the controls read back from the
// controller against the parameter table, the two-tone legend, the meter per METERING position
// with the POWER lamp, the titles and the drawer.
#include "plugins/compressors/Gildmu/GildmuPanel.h"
#include "plugins/compressors/Gildmu/Gildmu.h"
#include "plugins/compressors/Gildmu/GildmuParams.h"

#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"
#include "framework/ui/VUMeter.h"
#include "support/EffectPanelTest.h"
#include "support/PanelControlTable.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::gildmu;
using orv::ui::PanelController;
using orv::ui::test::expectColour;
using orv::ui::test::findText;
using orv::ui::test::record;
using orv::ui::test::textOps;
namespace art = orv::gildmu_art;

namespace {

using GildmuPanelTest =
    orvtest::EffectPanelTest<orv::Gildmu, ORV_Gildmu_VIEW, orv::gildmu::kIdentity>;

// The red this panel's tests expect in three places: the knob rows of the control table, the
// second half of a two-tone legend and the "Gildmu" title.
constexpr int kRed = 0xE8392C;

} // namespace

// Compares the controls built with the view against one table, in which a row's position is the
// control's index. The formatter and lock checks below, and the hit test at the end of the file,
// rely on that order: 2 is INPUT GAIN, 3 THRESHOLD, 4 OUTPUT, 9 ANALOG. Inserting or moving a row
// therefore means renumbering them.
TEST_F(GildmuPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<orvtest::ControlRow> rows = {
        {4, kMeter, {345, 140}, 24, "METERING", {"GR", "OUT"}, {}, -1, 40, 0, 34, false, 0, ""},
        {4, kAgc, {345, 262}, 24, {}, {"L/R", "LAT/VERT"}, {}, -1, 45, 0, 34, false, 0, ""},
        {0, kInputGain, {480, 152}, 40, {}, {"-10", "-5", "0", "5", "10", "15", "20"}, {},
         kRed, 0, 10, 0, false, 0, "+0.0 dB"},
        {0, kThreshold, {632, 152}, 40, {}, {"-40", "-32", "-24", "-16", "-8", "0"}, {},
         kRed, 0, 10, 0, false, 0, "0.0 dB"},
        {0, kOutput, {480, 264}, 22, {}, {}, {}, kRed, 0, 9.5, 0, false, -2.36f, "-2.4 dB"},
        {0, kDryWet, {632, 264}, 22, {}, {}, {}, kRed, 0, 9.5, 0, false, 42.6f, "43 %"},
        {4, kTimeConstant, {786, 140}, 26, {}, {"1", "2", "3", "4", "5", "6"}, {}, -1, 75, 0, 36,
         false, 0, ""},
        {4, kAgcFilter, {786, 262}, 24, {}, {"OFF", "90", "180", "MID"}, {}, -1, 70, 0, 34,
         false, 0, ""},
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {100, 276}, 0.85, {}, {}, 0.0f, -1, 0, 0, 0, false, 0, ""},
        {0, kAnalog, {480, 388}, 24, {}, {}, {}, kRed, 0, 9, 0, true, 42.6f, "43 %"},
    };
    // clang-format on
    orvtest::expectControls(pc.controls, kParams, rows, {.locked = kOutput, .lock = kAutoGain});
    // THRESHOLD never shows a plus sign; INPUT GAIN and OUTPUT show one from zero up.
    EXPECT_EQ(pc.controls[3].formatter(-8), "-8.0 dB");
    EXPECT_EQ(pc.controls[2].formatter(12.5f), "+12.5 dB");
    EXPECT_EQ(pc.controls[4].formatter(0), "+0.0 dB");

    // Equality of the vectors also fixes the order of the pairs. VU rests at -20, the lower end of
    // its range, while the reduction and make-up readings rest at 0 dB.
    const std::vector<std::pair<uint32_t, float>> meters = {{kVu, -20},
                                                            {kGainReduction, 0},
                                                            {kAutoMakeup, 0},
                                                            {kMeterLeftLat, 0},
                                                            {kMeterRightVert, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "gildmu");
    // ANALOG's centre, at y 388, lies below this height of 330, so the knob falls outside the
    // panel until the drawer opens.
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    EXPECT_TRUE(pc.isLocked(pc.controls[4])) << "AUTO GAIN is on by default";

    // theme() takes no panel argument, so these are the values in force once makeView() has run.
    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xEDEDED);
    EXPECT_EQ(t.accent, 0xFF6A5A);
    EXPECT_EQ(t.led, 0xFF5A2A);
    EXPECT_EQ(t.pointer, 0xF6F6F6);
    EXPECT_EQ(t.buttonTop, 0x2E2F34);
    EXPECT_EQ(t.buttonBottom, 0x0E0F11);
    EXPECT_EQ(t.cellLabel, 0xE8EAEE);
    EXPECT_EQ(t.tick, 0xE2E2E2);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_FALSE(t.valueGlow);
    EXPECT_TRUE(t.pointerLine);
    // -1 is outside the 0xRRGGBB range, so it cannot be mistaken for black, which is 0.
    EXPECT_EQ(t.arcColor, -1);
    EXPECT_TRUE(t.ledGlow);
}

// twoTone: one line centred on the point, the second string starting where the first one's
// measured width ends, grey then red, both 7.5 points with kern 1.2.
TEST_F(GildmuPanelTest, TwoToneIsOneCentredLineInTwoColours) {
    const CGPoint at{345, 205};
    const auto ops = textOps(record([&] { art::twoTone("RIGHT-", "VERT", at); }));
    // Stops the test here on a wrong count, since ops[0] and ops[1] are indexed next.
    ASSERT_EQ(ops.size(), 2u);
    const plat::DrawOp& first = ops[0];
    const plat::DrawOp& second = ops[1];
    EXPECT_EQ(first.text, "RIGHT-");
    EXPECT_EQ(second.text, "VERT");
    // With a zero width the next check would pass even if both strings started at the same point.
    EXPECT_GT(first.size.width, 0);
    EXPECT_NEAR(second.point.x, first.point.x + first.size.width, 1e-9);
    // The pair is centred as a whole. With widths of 30 and 20 the line starts at 345 - 25 = 320,
    // the second string at 350, and 320 + 50 / 2 gives 345 again.
    EXPECT_NEAR(first.point.x + (first.size.width + second.size.width) / 2, at.x, 1e-9);
    EXPECT_NEAR(first.point.y, at.y - first.size.height / 2, 1e-9);
    EXPECT_EQ(second.point.y, first.point.y);
    expectColour(first.color, 0xEDEDED, 1);
    expectColour(second.color, kRed, 1);
    for (const plat::DrawOp* op : {&first, &second}) {
        EXPECT_DOUBLE_EQ(op->fontSize, 7.5);
        EXPECT_DOUBLE_EQ(op->kern, 1.2);
    }
}

// METERING "GR" gives the gain-reduction scale and caption, "OUT" the VU ones; the POWER lamp is
// lit at 0.85 in both.
TEST_F(GildmuPanelTest, MeterFollowsMeteringAndThePowerLampStaysLit) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const struct {
        float metering;
        bool grScale;
    } cases[] = {{0, true}, {1, false}, {0, true}};
    // Going back to 0 after 1 shows that the scale follows the switch both ways instead of staying
    // on the last change.
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "METERING " << k.metering);
        setParameter(kMeter, k.metering);
        pc.poll();
        // Written after poll(), so nothing poll() reads from the unit can replace these values.
        // The right needle's -2 differs from VU's -7, so a meter drawn from the wrong one of the
        // two would show.
        pc.meters = {{kVu, -7},
                     {kGainReduction, -7},
                     {kAutoMakeup, 0},
                     {kMeterLeftLat, -7},
                     {kMeterRightVert, -2}};
        // The reference calls the shared drawing functions directly, with the same controller, so
        // header state is equal on both sides. The meter spans y 64 to 64 + 176 = 240, which
        // leaves the lamp at y 280 clear below it.
        const auto expected = record([&] {
            orv::ui::rack::drawHeaderDynamic(pc);
            const orv::ui::VUStyle style = orv::ui::test::shieldMeter("GILDMU", 3, k.grScale);
            orv::ui::drawVU(CGRectMake(34, 64, 258, 176), -7, style);
            orv::ui::drawLed({236, 280}, 0.85, 0xFF3A22, "POWER", 6);
        });
        orv::ui::test::expectSameDrawing(record([&] { pc.dynamicHook(pc); }), expected);
    }
}

// The titles and the legend always; ANALOG, its caption and its hit area only with the drawer
// open.
TEST_F(GildmuPanelTest, TitlesAlwaysAnalogOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // Records the static hook and the controls together, so a text is found whichever of them
    // draws it. The controller is captured by reference, so each call shows the drawer as it
    // stands at that moment.
    const auto drawn = [&] {
        return textOps(record([&] {
            pc.staticHook(pc);
            pc.draw();
        }));
    };
    const CGPoint analog{480, 388};

    // toggleDrawer() below opens the drawer only if it starts closed.
    ASSERT_FALSE(pc.drawerOpen);
    const auto closed = drawn();
    const plat::DrawOp* title = findText(closed, "Gildmu");
    ASSERT_TRUE(title);
    expectColour(title->color, kRed, 1);
    EXPECT_DOUBLE_EQ(title->fontSize, 25);
    orv::ui::test::expectNear(orv::ui::test::textCentre(*title), {545, 68});
    // The legend halves are looked up separately because twoTone draws each as its own text
    // operation.
    for (const char* s : {"VARIABLE-MU LIMITER", "MODEL 670", "LEFT-", "LAT", "RIGHT-", "VERT"})
        EXPECT_TRUE(findText(closed, s)) << s;
    EXPECT_FALSE(findText(closed, "ANALOG"));
    EXPECT_FALSE(findText(closed, "tube & transformer color"));
    // hit() returns a control's index, or -1 where no control answers. The same point must give 9,
    // the last table row, once the drawer is open.
    EXPECT_EQ(pc.hit(analog), -1);

    pc.toggleDrawer();
    const auto open = drawn();
    EXPECT_TRUE(findText(open, "ANALOG"));
    const plat::DrawOp* caption = findText(open, "tube & transformer color");
    ASSERT_TRUE(caption);
    // Only the horizontal centring under the knob is checked; the caption's height is left free.
    EXPECT_NEAR(orv::ui::test::textCentre(*caption).x, analog.x, 1e-6);
    EXPECT_EQ(pc.hit(analog), 9);
}
