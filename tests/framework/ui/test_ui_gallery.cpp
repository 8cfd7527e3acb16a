// Renders every drawing primitive in its variants into one PNG under the build folder
// (test-tmp/test_ui_gallery/ui_gallery.png), so a person can look the toolkit over at a glance,
// and probes a few of its pixels.
#include "support/UiTestSupport.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Knob.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/LedButton.h"
#include "framework/ui/Switches.h"
#include "framework/ui/VUMeter.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace orv::ui;

namespace {

constexpr int kWidth = 1400;
constexpr int kHeight = 1080;
constexpr int kBackground = 0x2A2B2F;

void drawMeters() {
    for (int i = 0; i < 5; ++i) {
        VUStyle s;
        s.casing = i;
        s.face = i;
        s.title = "VU";
        s.titleSize = 18;
        s.titleKern = 1;
        s.caption = i % 2 ? "LEVEL" : "";
        s.boxed = i == 2;
        drawVU(CGRectMake(20 + i * 270, 20, 250, 156), -3.0f + 2.0f * i, s);
    }
    const int faces[] = {5, 6, 7, 1, 2};
    for (int i = 0; i < 5; ++i) {
        VUStyle s;
        s.casing = i;
        s.face = faces[i];
        s.grScale = i % 2 == 1;
        s.title = s.grScale ? "GAIN REDUCTION" : "VU";
        s.titleSize = s.grScale ? 9 : 16;
        s.titleFont = i == 3 ? "NoSuchFont-Script" : "";
        s.needle = i == 4 ? 0x202020 : -1;
        s.needleBase = i == 4 ? 0xB8261C : -1;
        drawVU(CGRectMake(20 + i * 270, 200, 250, 156), s.grScale ? -6.0f : 1.0f, s);
    }
}

void drawSwitches() {
    drawToggle({60, 460}, true, "ON", "OFF", 1);
    drawToggle({120, 460}, false, "ON", "OFF", 1);
    drawToggle({190, 460}, true, "HI", "LO", 1.4);
    drawSelector({290, 460}, 16, 1, {"A", "B", "C"}, 55);
    drawSelector({420, 460}, 22, 4, {"1", "2", "3", "4", "5"}, 110);
    drawRadioRow({640, 450}, 3, {"LO", "MID", "HI", "ALL"}, true, false, 1, 1);
    drawRadioRow({640, 500}, 1, {"SLOW", "FAST"}, false, false, 1, 1.4);
    drawRadioRow({820, 460}, 1, {"1:2", "1:4", "1:8"}, false, true, 1, 1);
    drawRadioRow({920, 460}, 0, {"A", "B"}, false, true, 1.3, 1);
}

void drawLampsAndScrews() {
    const int colours[] = {0xFF3020, 0x30FF40, 0xF0B04A};
    for (int i = 0; i < 3; ++i) {
        drawLed({60 + i * 60.0, 600}, i / 2.0, colours[i], i == 2 ? "POWER" : "", 6);
        drawJewel({260 + i * 60.0, 600}, i / 2.0, colours[i], i == 1 ? "PILOT" : "", 10);
    }
    drawScrew({460, 600}, 6);
    drawScrew({520, 600}, 9);
    drawTrimPot({620, 600}, 8, 0);
    drawTrimPot({680, 600}, 10, 0.7f);
}

// All twelve knob looks: small knobs with labels at 0.2, big ones with colours at 0.75.
void drawKnobs() {
    const std::vector<std::string> labels{"0", "2", "4", "6", "8", "10"};
    for (int style = 0; style < 12; ++style) {
        Theme& t = theme();
        const Theme saved = t;
        t.knobStyle = style;
        t.arcColor = 0x22C3F0;
        drawKnob({60 + style * 110.0, 740}, 24, 0.2f, &labels, 135, -1, 11, -1, -1, false);
        t.minorTicks = 4;
        const bool bipolar = style == 9;
        drawKnob({60 + style * 110.0, 880}, 32, 0.75f, nullptr, 135, 0xE04030, 11,
                 style == 9 ? 0xF04080 : -1, style == 5 ? -1 : 0x30A0F0, bipolar);
        t = saved;
    }
}

// The seven button looks, unlit then lit.
void drawButtons() {
    for (int look = 0; look < 7; ++look) {
        theme().buttonStyle = look;
        for (int lit = 0; lit < 2; ++lit)
            drawLedButton({50 + (look * 2 + lit) * 95.0, 1010}, lit == 1, lit ? "ON" : "BYPASS", 1);
    }
    theme().buttonStyle = 0;
}

std::string galleryPath() {
    const char* dir = std::getenv("ORV_TEST_TMP");
    const std::filesystem::path folder = dir && *dir ? dir : ".";
    std::filesystem::create_directories(folder);
    return (folder / "ui_gallery.png").string();
}

int brightness(const plat::Bitmap& b, double x, double y) {
    const plat::Color c = b.pixelAt(static_cast<int>(x), static_cast<int>(y));
    return static_cast<int>(255 * (c.red + c.green + c.blue) / 3);
}

} // namespace

TEST(Gallery, RendersEveryPrimitiveIntoOnePNG) {
    orv::ui::test::resetDrawingSettings();
    {
        plat::Bitmap bitmap(kWidth, kHeight);
        ASSERT_TRUE(bitmap.isValid());
        plat::Canvas canvas = bitmap.makeCanvas();
        canvas.translate(0, kHeight);
        canvas.scale(1, -1);
        plat::CurrentCanvasScope scope(canvas);
        canvas.fillRect(CGRectMake(0, 0, kWidth, kHeight), rgb(kBackground, 1));
        drawMeters();
        drawSwitches();
        drawLampsAndScrews();
        drawKnobs();
        drawButtons();
        ASSERT_TRUE(bitmap.writePNG(galleryPath()));
    }

    const auto png = plat::Bitmap::readPNG(galleryPath());
    ASSERT_TRUE(png.has_value());
    // A cream face and a black face, probed away from scale, needle and legends.
    const plat::Color cream = png->pixelAt(80, 160);
    EXPECT_GT(cream.red, 0.7);
    EXPECT_GT(cream.red, cream.blue + 0.1);
    EXPECT_LT(brightness(*png, 80, 340), 70);
    // The toggle's handle ball is down when on, and nothing is drawn where it would be when off.
    EXPECT_GT(brightness(*png, 60, 478), 140);
    EXPECT_LT(brightness(*png, 60, 442), 70);
    EXPECT_GT(brightness(*png, 120, 442), 140);
    // A lit LED is brighter than a dark one.
    EXPECT_GT(brightness(*png, 180, 600), brightness(*png, 60, 600) + 60);
}
