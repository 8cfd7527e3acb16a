/*
 * Checks the drawing primitives through what they record. A fixture test sets theme fields where
 * it needs them, calls the free drawing functions, then picks the recorded operations of one kind
 * and compares position, font, colour and shadow. The cached layer is drawn into real bitmaps as
 * well, where its picture is compared pixel by pixel with a direct painting. The last test needs a
 * state with no current canvas and expects the primitives to do nothing there.
 */
#include "support/UiTestSupport.h"

#include "framework/ui/CachedLayer.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Fonts.h"

#include <algorithm>
#include <cstdint>

using namespace orv::ui;
using namespace orv::ui::test;
using Kind = plat::DrawOp::Kind;

TEST(Rgb, ReadsTheLow24BitsAsSRGBComponents) {
    expectColour(rgb(0xF0B04A, 1), 0xF0B04A, 1);
    // The top byte 0x7F is dropped and does not become the alpha: opacity comes from the second
    // argument, here 0.25.
    expectColour(rgb(0x7FF0B04A, 0.25), 0xF0B04A, 0.25);
    // The tolerance of 1e-12 is far below float precision, so the components have to be computed
    // in double: 0xF0 gives 240 / 255.
    EXPECT_NEAR(rgb(0xF0B04A, 1).red, 240 / 255.0, 1e-12);
}

using TextTest = RecordingTest;

// The origin is the centre minus half the measured size, plus half the kern. With kern 2 the
// string starts 1 further right than plain centring would put it; with kern 0 the term vanishes.
TEST_F(TextTest, CentresTheKernedStringWithHalfAKernOfOptics) {
    for (double kern : {0.0, 2.0}) {
        rec.clear();
        text("LEVEL", {100, 50}, 10, silk(), true, kern);
        const auto t = ops(Kind::Text);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(t[0].point.x, 100 - t[0].size.width / 2 + kern / 2, 1e-9) << kern;
        EXPECT_NEAR(t[0].point.y, 50 - t[0].size.height / 2, 1e-9);
        EXPECT_DOUBLE_EQ(t[0].kern, kern);
        EXPECT_DOUBLE_EQ(t[0].fontSize, 10);
    }
}

// Callers can lay out neighbours with textWidth because it returns exactly the width that textFont
// centres by. The comparison is strict, so the two have to measure in the same way, kern included.
TEST_F(TextTest, TextWidthIsTheWidthTextFontCentres) {
    for (double kern : {0.0, 2.0}) {
        rec.clear();
        textFont("CLEAN", "AvenirNext-DemiBold", {100, 50}, 8, silk(), kern);
        const auto t = ops(Kind::Text);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_DOUBLE_EQ(textWidth("CLEAN", "AvenirNext-DemiBold", 8, kern), t[0].size.width);
    }
    EXPECT_GT(textWidth("CLEAN", "AvenirNext-DemiBold", 8, 2),
              textWidth("CLEAN", "AvenirNext-DemiBold", 8, 0));
    // Without characters there is nothing to space out, so a kern of 2 must not leak into the
    // width.
    EXPECT_EQ(textWidth("", "AvenirNext-DemiBold", 8, 2), 0.0);
}

TEST_F(TextTest, EmptyStringDrawsNothing) {
    text("", {10, 10}, 10, silk(), false, 1);
    textFont("", "Menlo-Bold", {10, 10}, 10, silk(), 1);
    EXPECT_TRUE(rec.ops().empty());
}

// Both weights are checked because the fallback for the regular face is Medium, not Regular.
// textFont has no weight argument: for an unknown name it takes the system font at the asked size,
// whatever weight the name suggests.
TEST_F(TextTest, MissingThemeFontsFallBackToTheSystemFontAtTheAskedWeight) {
    theme().fontName = "NoSuchFont-Regular";
    theme().boldFontName = "NoSuchFont-Bold";
    const plat::Font bold = font(9, true);
    const plat::Font regular = font(9, false);
    EXPECT_TRUE(bold.isSystemFont());
    EXPECT_EQ(bold.weight(), plat::FontWeight::Bold);
    EXPECT_DOUBLE_EQ(bold.pointSize(), 9);
    EXPECT_TRUE(regular.isSystemFont());
    EXPECT_EQ(regular.weight(), plat::FontWeight::Medium);

    textFont("X", "NoSuchFont-Black", {0, 0}, 12, silk(), 0);
    const auto t = ops(Kind::Text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].fontName, plat::Font::systemFont(12).postScriptName());
}

// The name is one the platform itself reports for its bold system font, so the lookup succeeds
// without relying on an installed font.
TEST_F(TextTest, ThemeFontIsUsedWhenItExists) {
    theme().boldFontName = plat::Font::systemFont(10, plat::FontWeight::Bold).postScriptName();
    const plat::Font f = font(10, true);
    EXPECT_EQ(f.postScriptName(), theme().boldFontName);
}

using HelperTest = RecordingTest;

TEST_F(HelperTest, ShadowFallsDownThePanelAndEndsWithTheBlock) {
    // Taken before drawing, so that the check at the end proves shadowed() restores as many
    // graphics states as it saves.
    const int depth = canvas.gStateDepth();
    shadowed(3, 7, 0.6, [] { fillOval({50, 50}, 10, silk(), silkDim(), -90); });
    fillOval({80, 50}, 5, silk(), silkDim(), -90);

    // Each fillOval records one linear gradient, so g[0] is the disc inside the block and g[1] the
    // one drawn after it, which must have lost the shadow.
    const auto g = ops(Kind::LinearGradient);
    ASSERT_EQ(g.size(), 2u);
    ASSERT_TRUE(g[0].shadow.has_value());
    EXPECT_DOUBLE_EQ(g[0].shadow->offset.width, 0);
    EXPECT_DOUBLE_EQ(g[0].shadow->offset.height, -3); // unflipped: negative height is down
    EXPECT_DOUBLE_EQ(g[0].shadow->blurRadius, 7);
    expectColour(g[0].shadow->color, 0x000000, 0.6);
    EXPECT_FALSE(g[1].shadow.has_value());
    EXPECT_EQ(canvas.gStateDepth(), depth);

    // fillOval: the circle's square, the angle as given.
    EXPECT_EQ(g[0].bounds, CGRectMake(40, 40, 20, 20));
    EXPECT_DOUBLE_EQ(g[0].angle, -90);
}

TEST_F(HelperTest, LineHasRoundCaps) {
    line({1, 2}, {30, 40}, 2.5, rgb(0x112233, 1));
    const auto s = ops(Kind::Stroke);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].path.lineCap, plat::LineCap::Round);
    EXPECT_DOUBLE_EQ(s[0].path.lineWidth, 2.5);
    expectNear(firstPoint(s[0].path), {1, 2});
    expectNear(lastPoint(s[0].path), {30, 40});
}

// A cached layer paints once per key and transform, and its picture is what painting draws.
TEST(CachedLayer, PaintsAgainOnlyWhenTheKeyOrTheTransformChanges) {
    // Lives outside the frame lambda: the cache has to survive from one bitmap to the next for the
    // reuse steps to mean anything.
    CachedLayer layer;
    int paints = 0;
    const auto disc = [&] {
        ++paints;
        fillOval({20, 15}, 6, rgb(0xE0C080, 1), rgb(0x402010, 1), -90);
    };
    const auto frame = [&](double zoom, std::uint64_t key, bool cached) {
        plat::Bitmap bitmap(static_cast<int>(40 * zoom), static_cast<int>(30 * zoom));
        plat::Canvas canvas = bitmap.makeCanvas();
        // Puts the origin at the top left with y growing downwards. At zoom 2 the disc centre (20,
        // 15) lands on pixel position (40, 60 - 30).
        canvas.translate(0, bitmap.pixelHeight());
        canvas.scale(zoom, -zoom);
        plat::CurrentCanvasScope scope(canvas);
        canvas.fillRect(CGRectMake(0, 0, 40, 30), rgb(0x336699, 1));
        if (cached)
            layer.draw(CGRectMake(12, 7, 16, 16), key, disc);
        else
            disc();
        return bitmap;
    };
    // Repeating a zoom and key leaves the count alone. Going from zoom 1 to 2 with key 7 repaints,
    // key 8 at the same zoom repaints, and so does going back to zoom 1.
    const struct {
        double zoom;
        std::uint64_t key;
        int paintsAfter;
    } steps[] = {{1, 7, 1}, {1, 7, 1}, {2, 7, 2}, {2, 7, 2}, {2, 8, 3}, {1, 8, 4}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.zoom) + " key " + std::to_string(s.key));
        const plat::Bitmap cached = frame(s.zoom, s.key, true);
        EXPECT_EQ(paints, s.paintsAfter);
        const plat::Bitmap fresh = frame(s.zoom, s.key, false);
        for (int y = 0; y < cached.pixelHeight(); ++y)
            for (int x = 0; x < cached.pixelWidth(); ++x) {
                const uint32_t a = cached.argbAt(x, y), b = fresh.argbAt(x, y);
                // Compares the three colour bytes and leaves the alpha byte out. Two steps of 255
                // are allowed for rounding on the way through the cache.
                for (int shift : {0, 8, 16})
                    ASSERT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 2)
                        << x << ", " << y;
            }
        // The fresh frame ran disc directly and raised the counter, so it is put back to the
        // layer's own count before the next step.
        paints = s.paintsAfter;
    }

    // A recording canvas sees the painting itself, every time.
    const auto ops = record([&] { layer.draw(CGRectMake(12, 7, 16, 16), 8, disc); });
    // Four paints from the steps plus one now: key 8 is unchanged, yet the recording canvas gets
    // no stored picture.
    EXPECT_EQ(paints, 5);
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                            [](const plat::DrawOp& op) { return op.kind == Kind::LinearGradient; }),
              1);
}

TEST(NoCurrentContext, PrimitivesDrawNothingAndDoNotFail) {
    ASSERT_EQ(cg(), nullptr);
    text("A", {0, 0}, 10, silk(), false, 0);
    fillOval({0, 0}, 4, silk(), silk(), 0);
    line({0, 0}, {1, 1}, 1, silk());
    bool ran = false;
    // The block is skipped altogether without a context, so it must not hold work that has to
    // happen regardless of drawing.
    shadowed(1, 1, 1, [&] { ran = true; });
    EXPECT_FALSE(ran);
}
