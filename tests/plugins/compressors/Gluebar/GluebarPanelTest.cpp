// Gluebar's panel on a Gluebar unit registered in-process: the controls read back from the
// controller against the parameter table, MAKEUP under the AUTO GAIN lock, the meter's style per
// METER position and the drawer.
#include "plugins/compressors/Gluebar/GluebarPanel.h"
#include "plugins/compressors/Gluebar/Gluebar.h"
#include "plugins/compressors/Gluebar/GluebarParams.h"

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

using namespace orv::gluebar;
using orv::ui::PanelController;
using orv::ui::test::findText;
using orv::ui::test::record;

namespace {

using GluebarPanelTest =
    orvtest::EffectPanelTest<orv::Gluebar, ORV_Gluebar_VIEW, orv::gluebar::kIdentity>;

constexpr int kBlueCap = 0x3B8BE6;

// The texts the static layer and the controls draw.
std::vector<plat::DrawOp> drawnTexts(PanelController& pc) {
    return orv::ui::test::textOps(record([&] {
        pc.staticHook(pc);
        pc.draw();
    }));
}

} // namespace

TEST_F(GluebarPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<orvtest::ControlRow> rows = {
        {1, kRatio, {110, 148}, 22, {}, {"2", "4", "10"}, {}, kBlueCap, 60, 10, 0, false, 0, ""},
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {110, 262}, 1.1, {}, {}, 0.0f, -1, 0, 0, 0, false, 0, ""},
        {0, kThreshold, {345, 196}, 54, {},
         {"-40", "-36", "-32", "-28", "-24", "-20", "-16", "-12", "-8", "-4", "0"}, {},
         0xE0443A, 0, 12, 0, false, -2.36f, "-2.4 dB"},
        {0, kMakeup, {775, 196}, 54, {}, {"-10", "-5", "0", "5", "10", "15", "20"}, {},
         kBlueCap, 0, 12, 0, false, 0, "+0.0 dB"},
        {1, kAttack, {892, 128}, 19, "ATTACK ms", {".1", ".3", "1", "3", "10", "30"}, {},
         kBlueCap, 120, 9, 0, false, 0, ""},
        {1, kRelease, {892, 256}, 19, "RELEASE s", {".1", ".3", ".6", "1.2", "A"}, {},
         kBlueCap, 110, 9, 0, false, 0, ""},
        {1, kMeter, {560, 282}, 14, {}, {"GR", "+4", "+10"}, {}, kBlueCap, 50, 8.5, 27, false,
         0, ""},
        {1, kScHpf, {330, 388}, 22, "SC HPF Hz", {"OFF", "60", "90", "150", "250"}, {},
         kBlueCap, 110, 9, 0, true, 0, ""},
        {0, kAnalog, {530, 388}, 24, {}, {}, {}, kBlueCap, 0, 9, 0, true, 42.6f, "43 %"},
        {0, kMix, {730, 388}, 24, {}, {}, {}, kBlueCap, 0, 9, 0, true, 42.6f, "43 %"},
    };
    // clang-format on
    orvtest::expectControls(pc.controls, kParams, rows, {.locked = kMakeup, .lock = kAutoGain});
    // THRESHOLD's read-out never shows a plus sign, MAKEUP's always does.
    EXPECT_EQ(pc.controls[2].formatter(0), "0.0 dB");
    EXPECT_EQ(pc.controls[3].formatter(7.25f), "+7.2 dB");

    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "gluebar");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 960, 330));

    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xF4F5F6);
    EXPECT_EQ(t.accent, 0x8CC4FF);
    EXPECT_EQ(t.led, 0xFF4636);
    EXPECT_EQ(t.pointer, 0xF4F1EA);
    EXPECT_EQ(t.buttonTop, 0x2E2F34);
    EXPECT_EQ(t.buttonBottom, 0x0E0F11);
    EXPECT_EQ(t.cellLabel, 0xE8E4DA);
    EXPECT_EQ(t.tick, 0xE6E9EC);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_EQ(t.fontName, "AvenirNext-Medium");
    EXPECT_EQ(t.boldFontName, "AvenirNext-DemiBold");
    EXPECT_FALSE(t.valueGlow);
    EXPECT_TRUE(t.pointerLine);
    EXPECT_EQ(t.arcColor, -1);
    EXPECT_TRUE(t.ledGlow);
}

// With AUTO GAIN on (the default) MAKEUP is drawn locked at 0 dB; switching it off frees MAKEUP.
TEST_F(GluebarPanelTest, MakeupIsLockedWhileAutoGainIsOn) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const orv::ui::Control& makeup = pc.controls[3];
    ASSERT_EQ(makeup.paramId, kMakeup);
    EXPECT_TRUE(pc.isLocked(makeup));
    EXPECT_EQ(makeup.value, 0);

    setParameter(kAutoGain, 0);
    setParameter(kMakeup, 6);
    pc.poll();
    EXPECT_FALSE(pc.isLocked(makeup));
    EXPECT_EQ(makeup.value, 6);

    setParameter(kAutoGain, 1);
    pc.poll();
    EXPECT_TRUE(pc.isLocked(makeup));
    EXPECT_EQ(makeup.value, 0);
}

// The meter takes the gain-reduction scale and caption at METER "GR" and the VU ones at "+4" and
// "+10", from the next frame on; the needle shows the unit's VU reading.
TEST_F(GluebarPanelTest, MeterStyleFollowsMeter) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const struct {
        float meter;
        bool grScale;
    } cases[] = {{0, true}, {1, false}, {2, false}, {0, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "METER " << k.meter);
        setParameter(kMeter, k.meter);
        pc.poll();
        pc.meters = {{kVu, -4.5f}, {kGainReduction, -4.5f}, {kAutoMakeup, 0}};
        const auto expected = record([&] {
            orv::ui::rack::drawHeaderDynamic(pc);
            const orv::ui::VUStyle style = orv::ui::test::shieldMeter("GLUEBAR", 1, k.grScale);
            orv::ui::drawVU(CGRectMake(428, 54, 264, 172), -4.5f, style);
        });
        orv::ui::test::expectSameDrawing(record([&] { pc.dynamicHook(pc); }), expected);
    }
}

// SC HPF, ANALOG and MIX and their captions only with the drawer open; the subtitle always.
TEST_F(GluebarPanelTest, DrawerControlsAndCaptionsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const struct {
        const char* label;
        const char* caption;
        CGPoint at;
        int control;
    } drawer[] = {{"SC HPF Hz", "keeps the kick from pumping", {330, 388}, 7},
                  {"ANALOG", "console color", {530, 388}, 8},
                  {"MIX", "parallel blend with the dry signal", {730, 388}, 9}};

    ASSERT_FALSE(pc.drawerOpen);
    const auto closed = drawnTexts(pc);
    EXPECT_TRUE(findText(closed, "STEREO BUS COMPRESSOR"));
    for (const auto& d : drawer) {
        SCOPED_TRACE(d.label);
        EXPECT_FALSE(findText(closed, d.label));
        EXPECT_FALSE(findText(closed, d.caption));
        EXPECT_EQ(pc.hit(d.at), -1);
    }

    pc.toggleDrawer();
    EXPECT_EQ(view->frame().size, (CGSize{960, 462}));
    const auto open = drawnTexts(pc);
    EXPECT_TRUE(findText(open, "STEREO BUS COMPRESSOR"));
    for (const auto& d : drawer) {
        SCOPED_TRACE(d.label);
        EXPECT_TRUE(findText(open, d.label));
        const plat::DrawOp* caption = findText(open, d.caption);
        ASSERT_TRUE(caption);
        EXPECT_NEAR(orv::ui::test::textCentre(*caption).x, d.at.x, 1e-6);
        EXPECT_EQ(pc.hit(d.at), d.control);
    }
}
