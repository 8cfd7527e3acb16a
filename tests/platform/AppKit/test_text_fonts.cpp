// Fonts by PostScript name, the system fallback, registration and kerned text.
#include "DrawingFixture.h"

#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using plat::AttributedString;
using plat::Color;
using plat::Font;

// A name must match in full and in case: a lower-case spelling, a name one letter short and an
// empty name all miss.
TEST(Fonts, ExistenceTestIsExact) {
    EXPECT_TRUE(Font::exists("DejaVuSans"));
    EXPECT_TRUE(Font::exists("DejaVuSans-Bold"));
    EXPECT_FALSE(Font::exists("dejavusans"));
    EXPECT_FALSE(Font::exists("DejaVuSans-Bol"));
    EXPECT_FALSE(Font::exists(""));
    const auto f = Font::named("DejaVuSans-Bold", 12);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->postScriptName(), "DejaVuSans-Bold");
    EXPECT_EQ(f->weight(), plat::FontWeight::Bold);
    EXPECT_FALSE(f->isSystemFont());
}

TEST(Fonts, MissingFontFallsBackToTheSystemFontAtAWeight) {
    // The fallback checks below mean nothing if this font is installed, so its absence is checked
    // first.
    EXPECT_FALSE(Font::named("Futura-Medium", 9).has_value());
    // Pairs a requested weight with the face that serves it. Medium has no face of its own here:
    // the font still reports Medium but draws with the regular face.
    struct Case {
        plat::FontWeight weight;
        const char* face;
    };
    const Case cases[] = {{plat::FontWeight::Regular, "DejaVuSans"},
                          {plat::FontWeight::Medium, "DejaVuSans"},
                          {plat::FontWeight::Bold, "DejaVuSans-Bold"}};
    for (const Case& c : cases) {
        const Font f = Font::namedOrSystem("Futura-Medium", 9, c.weight);
        EXPECT_TRUE(f.isSystemFont());
        EXPECT_EQ(f.familyName(), Font::kSystemFamily);
        EXPECT_EQ(f.weight(), c.weight);
        EXPECT_EQ(f.postScriptName(), c.face);
        EXPECT_DOUBLE_EQ(f.pointSize(), 9);
    }
    // The bold fallback really draws wider than the regular one.
    const double regular = AttributedString("GAIN", Font::namedOrSystem("Nope", 20)).size().width;
    const double bold =
        AttributedString("GAIN", Font::namedOrSystem("Nope", 20, plat::FontWeight::Bold))
            .size()
            .width;
    EXPECT_GT(bold, regular);
}

// The kern is added after every glyph, the last included: a kern of 2 makes the four glyphs of
// GAIN 8 points wider, not 6, and -0.5 makes them 2 points narrower.
TEST(Text, KernedWidthIsNaturalWidthPlusKernPerGlyph) {
    const Font font = Font::systemFont(10, plat::FontWeight::Bold);
    const CGSize natural = AttributedString("GAIN", font).size();
    EXPECT_GT(natural.width, 10);
    EXPECT_NEAR(natural.height, font.lineHeight(), 0.01);
    for (double kern : {2.0, 0.8, -0.5}) {
        const AttributedString kerned("GAIN", font, Color::black(), kern);
        EXPECT_EQ(kerned.glyphCount(), 4);
        EXPECT_NEAR(kerned.size().width, natural.width + 4 * kern, 0.01) << kern;
        EXPECT_DOUBLE_EQ(kerned.size().height, natural.height);
    }
    // Each of ◀ ▶ ▴ ▾ — − is one glyph of the system font.
    const AttributedString arrows("◀▶▴▾—−", font, Color::black(), 1);
    // Each of these characters takes three bytes in UTF-8, so counting bytes would give 18 instead
    // of 6.
    EXPECT_EQ(arrows.glyphCount(), 6);
    // Empty text has no height either, although the font has a line height and a kern is set.
    EXPECT_EQ(AttributedString("", font, Color::black(), 3).size(), CGSizeZero);
}

TEST(Text, MeasuredWidthDoesNotDependOnScale) {
    // Unhinted metrics: text laid out at any zoom keeps its point width.
    const AttributedString s("THRESHOLD -12.5 dB", Font::systemFont(9), Color::black(), 0.8);
    const double w = s.size().width;
    for (double k : {1.0, 1.25, 2.0}) {
        // The recorder is declared before the scene whose canvas points to it, so it is destroyed
        // after the scene.
        plat::DrawingRecorder rec;
        orvtest::FlippedScene scene(200, 40, k);
        scene.canvas().setRecorder(&rec);
        scene.canvas().drawText(s, {5, 5});
        ASSERT_EQ(rec.ops().size(), 1u);
        // The recorded size is in points, so it must equal the measured width exactly at every
        // zoom, with no tolerance for rounding to pixels.
        EXPECT_DOUBLE_EQ(rec.ops()[0].size.width, w);
    }
}

// Bounding box of the pixels painted with alpha above 0.3, or an empty rectangle.
CGRect inkBox(const plat::Bitmap& bmp) {
    // The box starts inside out, so the first painted pixel sets all four edges, and x1 stays at
    // -1 if nothing is painted.
    int x0 = bmp.pixelWidth(), y0 = bmp.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < bmp.pixelHeight(); ++y)
        for (int x = 0; x < bmp.pixelWidth(); ++x)
            if (bmp.pixelAt(x, y).alpha > 0.3) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Both edges are painted pixels, hence the + 1: columns 3 to 5 are 3 wide.
    return x1 < 0 ? CGRectZero : CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

TEST(Text, DrawsUprightInsideItsBoxAtTheTopLeftPoint) {
    const AttributedString s("HT", Font::systemFont(20), Color::fromRGB(0x202020));
    const CGSize size = s.size();
    // A failed ASSERT inside this lambda leaves only the lambda, so the remaining scales are still
    // checked.
    auto checkUpright = [](const plat::Bitmap& png, CGRect box, const std::string& what) {
        const CGRect ink = inkBox(png);
        ASSERT_FALSE(CGRectIsEmpty(ink)) << what;
        // Sideways the ink may stray one pixel beyond the box; vertically it gets no such slack.
        EXPECT_GE(ink.origin.x, box.origin.x - 1) << what;
        EXPECT_LE(CGRectGetMaxX(ink), CGRectGetMaxX(box) + 1) << what;
        EXPECT_GE(ink.origin.y, box.origin.y) << what;
        EXPECT_LE(CGRectGetMaxY(ink), CGRectGetMaxY(box)) << what;
        // Upright: the bar of the T runs along the top of the ink at its right end.
        EXPECT_GT(png.pixelAt(int(CGRectGetMaxX(ink) - 2), int(ink.origin.y + 1)).alpha, 0.5)
            << what;
        // The same column near the bottom must be empty, because the stem of the T stands further
        // left. Text drawn upside down would fail both this check and the one above.
        EXPECT_LT(png.pixelAt(int(CGRectGetMaxX(ink) - 2), int(CGRectGetMaxY(ink) - 2)).alpha, 0.5)
            << what;
    };
    for (double k : {1.0, 2.0}) {
        orvtest::FlippedScene scene(120, 50, k);
        scene.canvas().drawText(s, {30, 10});
        // The picture is measured in pixels, so the box grows with the scale: the point (30, 10)
        // lands on pixel (60, 20) at scale 2.
        checkUpright(scene.png("text_x" + std::to_string(int(k))),
                     CGRectMake(30 * k, 10 * k, size.width * k, size.height * k),
                     "flipped x" + std::to_string(k));
    }
    // In a y-up space the point is the box's on-screen bottom-left corner.
    plat::Bitmap up(120, 50);
    {
        // The inner scope ends the canvas before the bitmap's pixels are read.
        plat::Canvas c = up.makeCanvas();
        c.drawText(s, {30, 10});
    }
    // Bitmap rows count downward, so a box whose bottom is 10 above the lower edge has its top at
    // row 50 - 10 - height.
    checkUpright(up, CGRectMake(30, 50 - 10 - size.height, size.width, size.height), "y-up");
}

TEST(Text, KernIsDrawnNotOnlyMeasured) {
    const Font font = Font::systemFont(12);
    auto inkWidth = [&](double kern) {
        orvtest::FlippedScene scene(200, 30);
        scene.canvas().drawText(AttributedString("IIII", font, Color::black(), kern), {10, 5});
        // Ink ends at the last stroke, so the kern after the final glyph does not show. A kern of
        // 10 therefore widens the ink by 30, while the measured width would grow by 40.
        return inkBox(scene.bitmap()).size.width;
    };
    // Three gaps between the four strokes widen by the kern each.
    EXPECT_NEAR(inkWidth(10) - inkWidth(0), 30, 1.5);
}

TEST(Text, RegisteredFontFileBecomesUsableByName) {
    // A copy of the system face under a PostScript name nothing else has.
    const std::filesystem::path src = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(src)) GTEST_SKIP() << "system font file not found";
    std::ifstream in(src, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both names must have the same length, ten letters here, because a font file finds its tables
    // and strings by byte offset. Stepping by the length of the new name moves past each
    // replacement.
    auto rename = [&data](const std::string& from, const std::string& to) {
        for (size_t pos = 0; (pos = data.find(from, pos)) != std::string::npos; pos += to.size())
            data.replace(pos, from.size(), to);
    };
    // Gives the big-endian UTF-16 form of an ASCII name, a zero byte before each letter.
    auto utf16 = [](const std::string& s) {
        std::string out;
        for (char ch : s)
            out += std::string{'\0', ch};
        return out;
    };
    rename("DejaVuSans", "QvTestSans");
    // A font's name table can hold the same name in single-byte and in UTF-16 form, so both are
    // replaced.
    rename(utf16("DejaVuSans"), utf16("QvTestSans"));
    const std::filesystem::path file = orvtest::drawingOutputDir() / "QvTestSans.TTF";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is registered.
    std::ofstream(file, std::ios::binary) << data;

    // Writing the file is not enough; the name must stay unknown until registration.
    EXPECT_FALSE(Font::exists("QvTestSans"));
    EXPECT_TRUE(plat::registerFontFile(file.string()));
    EXPECT_TRUE(Font::exists("QvTestSans"));
    const auto f = Font::named("QvTestSans", 14);
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->isSystemFont());
    // The copy has the same outlines as the regular system face, so equal widths show that its own
    // glyph metrics are in use.
    EXPECT_NEAR(AttributedString("Level", *f).size().width,
                AttributedString("Level", Font::systemFont(14)).size().width, 0.01);
    // A missing file is reported through the return value.
    EXPECT_FALSE(plat::registerFontFile((orvtest::drawingOutputDir() / "missing.ttf").string()));
}

} // namespace
