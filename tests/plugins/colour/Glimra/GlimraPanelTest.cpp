// Glimra's panel on a Glimra unit registered in-process: the control layout read back from the
// controller, the band lines and glows, and rendered pictures.
#include "plugins/colour/Glimra/GlimraPanel.h"
#include "plugins/colour/Glimra/Glimra.h"
#include "plugins/colour/Glimra/GlimraParams.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Theme.h"
#include "support/EffectPanelTest.h"
#include "support/PanelControlTable.h"
#include "support/UiTestSupport.h"

#include <AppKit/Bitmap.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/HeadlessWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::glimra;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
namespace art = orv::glimra_art;
using Kind = plat::DrawOp::Kind;

namespace {

using GlimraPanelTest = orvtest::EffectPanelTest<orv::Glimra, ORV_Glimra_VIEW, kIdentity>;

// The order matters here: size, captions and theme are read from a fresh view with no parameter
// set, and the drawer is opened only near the end because that changes both the size and the
// captions.
TEST_F(GlimraPanelTest, ControlsMetersThemeAndCaptionsAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const std::vector<std::string> zeroToTen = {"0", "1", "2", "3", "4", "5",
                                                "6", "7", "8", "9", "10"};
    constexpr int amber = 0xE2B04A;
    // clang-format off
    const std::vector<orvtest::ControlRow> rows = {
        {0, kLowDrive, {330, 238}, 29, {}, zeroToTen, {}, -1, 0, 9.5, 0, false, 0, ""},
        {0, kMidDrive, {490, 238}, 29, {}, zeroToTen, {}, -1, 0, 9.5, 0, false, 0, ""},
        {0, kHighDrive, {650, 238}, 29, {}, zeroToTen, {}, -1, 0, 9.5, 0, false, 0, ""},
        {0, kMix, {122, 238}, 24, {}, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"},
         {}, amber, 0, 8.5, 0, false, 60, "60 %"},
        {3, kAutoGain, {862, 222}, 0.8, {}, {}, {}, -1, 0, 0, 0, false, 0, ""},
        // The FREQ knobs' double-click goes to the first position, not the parameter's default.
        {1, kLowFreq, {230, 388}, 20, {}, {"5k", "6k", "7k", "8k"}, 0.0f, amber, 100, 9, 0, true, 0, ""},
        {1, kMidFreq, {330, 388}, 20, {}, {"9k", "10k", "11k", "12k"}, 0.0f, amber, 100, 9, 0, true, 0, ""},
        {1, kHighFreq, {430, 388}, 20, {}, {"13k", "14k", "15k", "16k"}, 0.0f, amber, 100, 9, 0, true, 0, ""},
        {0, kLevelIn, {610, 388}, 22, {}, {"-12", "0", "12"}, {}, amber, 0, 9, 0, true, 1.5f, "+1.5 dB"},
        {0, kLevelOut, {730, 388}, 22, {}, {"-12", "0", "12"}, {}, amber, 0, 9, 0, true, -2.4f, "-2.4 dB"},
    };
    // clang-format on
    orvtest::expectControls(pc.controls, kParams, rows, kLock);
    // The DRIVE knobs draw in their own look; the others in the theme's.
    for (const Control& c : pc.controls)
        EXPECT_EQ(c.knobStyle, c.paramId <= kHighDrive ? 7 : -1) << c.label;

    // Compared as a whole vector, so the count and order of the meters are fixed as well as their
    // values. The numbers are the ones the unit test reads from the same two parameters after a
    // reset.
    const std::vector<std::pair<uint32_t, float>> meters = {{kSaturation, -20}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "glimra");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    EXPECT_FALSE(pc.pollHook);
    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xF1EAD6);
    EXPECT_EQ(t.accent, 0xFFD27A);
    EXPECT_EQ(t.led, 0xFFB040);
    EXPECT_EQ(t.buttonTop, 0x2C3A33);
    EXPECT_EQ(t.cellLabel, 0xF0EAD8);
    EXPECT_EQ(t.tick, 0xE6E0CC);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_TRUE(t.pointerLine);
    EXPECT_EQ(t.arcColor, -1);

    // Title, bracket and drawer captions (the latter only with the drawer open).
    const auto staticTexts = [&] {
        // Each call runs staticHook again under a recorder and keeps only its text operations, so
        // the list shows the drawer's state at that moment and has to be fetched again after a
        // toggle.
        std::vector<std::string> texts;
        for (const plat::DrawOp& op : record([&] { pc.staticHook(pc); }))
            if (op.kind == Kind::Text) texts.push_back(op.text);
        return texts;
    };
    const auto has = [](const std::vector<std::string>& v, const char* s) {
        // Compares the characters, not the pointers, and needs the whole string to match: a
        // caption drawn in two pieces or with other spacing counts as absent.
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    auto texts = staticTexts();
    for (const char* s : {"GLIMRA", "MULTI TUBE", "SATURATION", "SOFT AIR  \u00B7  DRIVE"})
        EXPECT_TRUE(has(texts, s)) << s;
    // Checked while the drawer is still closed. The same caption is required after the toggle, and
    // the two checks together tie it to the drawer.
    EXPECT_FALSE(has(texts, "where each tube's band starts"));
    pc.toggleDrawer();
    // The drawer adds 132 to the height (330 to 462) and leaves the width alone.
    EXPECT_EQ(view->frame().size, (CGSize{960, 462}));
    texts = staticTexts();
    for (const char* s : {"where each tube's band starts", "input drive into the tubes",
                          "final level (AUTO GAIN off)"})
        EXPECT_TRUE(has(texts, s)) << s;
}

TEST(GlimraArt, BandLinesAndGlowsFollowDriveAndFreq) {
    struct Case {
        int band;
        float drive, freq;
        const char* text;
        bool lit;
    };
    // The frequency shown is the band's first position plus the rounded FREQ value, with LOW
    // starting at 5, MID at 9 and HIGH at 13. So MID at 1.5 rounds to 2 and gives 11 kHz, while
    // HIGH at 7 is held to 3 and gives 16 kHz.
    const Case cases[] = {
        {1, 5, 1, "MID  10 kHz", true},
        {0, 0, 2, "LOW  7 kHz", false},
        {0, 0.01f, 0, "LOW  5 kHz", false}, // lit only once DRIVE passes 0.01
        {0, 0.02f, 0, "LOW  5 kHz", true},
        {1, 5, 1.5f, "MID  11 kHz", true}, // halves round away from zero
        {0, 5, 2.4f, "LOW  7 kHz", true},
        {2, 10, 7, "HIGH  16 kHz", true}, // positions held to 0..3
        {2, 3, -2, "HIGH  13 kHz", true},
    };
    for (const Case& c : cases) {
        const art::BandLine line = art::bandLine(c.band, c.drive, c.freq);
        EXPECT_EQ(line.text, c.text);
        // The drive is part of the message because two cases share the text "LOW  5 kHz" and
        // differ only in drive.
        EXPECT_EQ(line.colour, c.lit ? 0xE2B04A : 0xBFC9B4) << c.text << " " << c.drive;
    }
    // The glow is linear in DRIVE and never fully dark: 0.08 at 0, 0.31 at 2.5 and 1 at 10.
    for (float drive : {0.0f, 2.5f, 10.0f})
        EXPECT_FLOAT_EQ(art::tubeGlow(drive), 0.08f + 0.92f * drive / 10.0f);
}

TEST_F(GlimraPanelTest, FaceShowsEachBandLineUnderItsTube) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    setParameter(kLowDrive, 0);
    setParameter(kMidFreq, 2);
    // Polled after the parameters are set and before the hook is recorded, so that the drawing
    // shows the new values.
    pc.poll();
    std::vector<std::pair<std::string, CGPoint>> lines;
    for (const plat::DrawOp& op : record([&] { pc.dynamicHook(pc); }))
        if (op.kind == Kind::Text && op.text.find("kHz") != std::string::npos) {
            lines.push_back({op.text, orv::ui::test::textCentre(op)});
            // Only LOW starts with an L, and its DRIVE was set to 0, so it alone is expected in
            // the unlit colour. MID and HIGH keep their default drives.
            EXPECT_EQ(op.color, orv::ui::rgb(op.text[0] == 'L' ? 0xBFC9B4 : 0xE2B04A, 1))
                << op.text;
        }
    // Stops the test here on a wrong count, since the loop below indexes three entries.
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {"LOW  6 kHz", "MID  11 kHz", "HIGH  16 kHz"};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(lines[b].first, expected[b]);
        // The centres 330, 490 and 650 are the x positions of the three DRIVE knobs in the control
        // table.
        EXPECT_NEAR(lines[b].second.x, 330 + 160 * b, 1e-6);
    }
}

// The brightness (sum of the channels) of the picture around the centre of the low band's tube.
int tubeBrightness(const plat::Bitmap& picture) {
    // The window is 36 by 30 pixels around (330, 110), in pixels of a picture at scale 1. Its
    // largest sum, 1080 times 765, fits easily in an int.
    int sum = 0;
    for (int y = 95; y < 125; ++y)
        for (int x = 312; x < 348; ++x) {
            const uint32_t p = picture.argbAt(x, y);
            sum += static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        }
    return sum;
}

TEST_F(GlimraPanelTest, WholePanelRendersAndADrivenTubeGlowsBrighter) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    plat::HeadlessWindow window(view, 1);
    setParameter(kLowDrive, 0);
    pc.poll();
    const plat::Bitmap cold = window.render();
    // The sizes are asserted before any pixel is read, because tubeBrightness uses fixed
    // coordinates.
    ASSERT_EQ(cold.pixelWidth(), 960);
    ASSERT_EQ(cold.pixelHeight(), 330);
    setParameter(kLowDrive, 10);
    pc.poll();
    const plat::Bitmap hot = window.render();
    // Only LOW DRIVE differs between the two pictures, which takes the tube's glow value from 0.08
    // to 1.
    EXPECT_GT(tubeBrightness(hot), 1.3 * tubeBrightness(cold));

    // With the drawer open at zoom 2 the panel grows to 1920 by 924 pixels.
    pc.scale = 2;
    pc.toggleDrawer();
    // The hook may be unset, so it is tested before the call. It runs after both the scale and the
    // drawer have changed, and before the render that measures them.
    if (pc.resizeHook) pc.resizeHook();
    const plat::Bitmap big = window.render();
    EXPECT_EQ(big.pixelWidth(), 1920);
    EXPECT_EQ(big.pixelHeight(), 924);
}

} // namespace
