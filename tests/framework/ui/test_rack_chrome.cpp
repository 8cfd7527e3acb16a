// The panel chrome: the brushed plate's lines for its seeds, the header buttons and texts with
// and without the drawer, the drawer plate and captions, and the per-frame preset name and
// update badge.
#include "RackTestSupport.h"
#include "support/UiTestSupport.h"

#include <AppKit/Graphics.h>

#include <cmath>

namespace orv::ui::racktest {
namespace {

using plat::DrawOp;
using test::expectColour;
using test::textCentre;

// Draws the chrome into a recorder and compares the recorded operations with expected positions,
// colours and counts. The scope makes the recording canvas current, so the rack functions under
// test draw into it without being handed one. Helpers then pick operations out by kind, text,
// height or bounds. The recorder collects everything drawn in a test, so loops over cases clear it
// before each drawing. The last test paints real bitmaps instead, because it compares pixels.
class RackChromeTest : public RackFixture {
protected:
    std::vector<DrawOp> ops(DrawOp::Kind k) const { return rec.opsOfKind(k); }
    // Finds texts by the height of their centre and keeps them in drawing order, which lets a test
    // check the captions by index.
    std::vector<DrawOp> textsAt(double y) const {
        std::vector<DrawOp> out;
        for (const DrawOp& op : ops(DrawOp::Kind::Text))
            if (std::fabs(textCentre(op).y - y) < 1e-6) out.push_back(op);
        return out;
    }
    // Takes the first exact match. An empty result means the text was not drawn, so callers test
    // for it before using the value.
    std::optional<DrawOp> text(const std::string& s) const {
        for (const DrawOp& op : ops(DrawOp::Kind::Text))
            if (op.text == s) return op;
        return std::nullopt;
    }
    // Gradient fills whose path bounds are exactly r.
    int gradientsIn(CGRect r) const {
        int n = 0;
        // Adds one for each match. A brushed plate counts as two, since its base gradient and its
        // sheen fill the same rectangle.
        for (const DrawOp& op : ops(DrawOp::Kind::LinearGradient))
            n += CGRectEqualToRect(op.path.bounds(), r);
        return n;
    }

    // Made-up values that differ from each other, so a wrong field shows up as a wrong colour or
    // alpha. Several return in the expectations: inkDim in the drawer captions, shadeAlpha in the
    // inner shadow rings.
    rack::Look look() const {
        rack::Look l;
        l.plateTop = 0x808080;
        l.plateMid = 0x707070;
        l.plateBottom = 0x606060;
        l.plateStrength = 0.8;
        l.ink = 0x111111;
        l.inkDim = 0x222222;
        l.rimAlpha = 0.3;
        l.shadeAlpha = 0.5;
        return l;
    }

    // The order of these three members matters: the canvas records into rec and the scope refers
    // to the canvas, so each must be constructed after the one it uses and destroyed before it.
    plat::DrawingRecorder rec;
    plat::Canvas canvas = plat::Canvas::recording(rec);
    plat::CurrentCanvasScope scope{canvas};
};

TEST_F(RackChromeTest, BrushedPlateLinesFollowTheSeed) {
    // The same rectangle as the face plate of a panel 330 high, reaching from y = 49 to 317.
    const CGRect rect = CGRectMake(13, 49, 934, 268);
    for (uint32_t seed : {rack::kFaceSeed, rack::kDrawerSeed}) {
        SCOPED_TRACE(seed);
        rec.clear();
        rack::brushedPlate(plat::BezierPath::rect(rect), rect, 0x404040, 0x505050, 0x606060, seed,
                           0.8);

        std::vector<DrawOp> lines;
        for (const DrawOp& op : ops(DrawOp::Kind::Stroke))
            if (op.path.lineWidth == 0.5) lines.push_back(op);
        // y = 49.5, 50.25, ... while below 317.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(std::ceil((268 - 0.5) / 0.75)));

        // Recomputes the generator beside the drawing code. Its state carries over from line to
        // line, one round each, so four lines in a row pin down both the seed and the order of the
        // steps.
        uint32_t x = seed;
        for (std::size_t k = 0; k < 4; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            // The shade is taken before the last shift and the strength after it. Reading both at
            // the same point would give different lines.
            const bool light = x & 1u;
            x ^= x << 5;
            const double r = (x % 1000) / 1000.0;
            // Light lines run from 0.03 up to 0.1 and dark ones up to 0.09, before scaling by the
            // plate strength of 0.8. A light line with r = 0.5 gets (0.035 + 0.03) * 0.8 = 0.052.
            const double alpha = (light ? r * 0.07 + 0.03 : r * 0.06 + 0.03) * 0.8;
            const auto& p = lines[k].path.elements();
            const double y = 49.5 + 0.75 * k;
            test::expectNear(p[0].points[0], {13, y});
            test::expectNear(p[1].points[0], {947, y});
            expectColour(lines[k].color, light ? 0xFFFFFF : 0x000000, alpha);
        }
        EXPECT_NEAR(lines.back().path.elements()[0].points[0].y, 49.5 + 0.75 * 356, 1e-9);

        // Under the clip: the plate gradient, then the sheen across it.
        const auto clips = ops(DrawOp::Kind::Clip);
        ASSERT_EQ(clips.size(), 1u);
        const auto grads = ops(DrawOp::Kind::LinearGradient);
        ASSERT_EQ(grads.size(), 2u);
        EXPECT_EQ(grads[0].angle, -90);
        ASSERT_EQ(grads[0].stops.size(), 3u);
        expectColour(grads[0].stops[1].color, 0x505050, 1);
        EXPECT_EQ(grads[1].angle, 0);
        ASSERT_EQ(grads[1].stops.size(), 5u);
        // The sheen is scaled by the plate strength just as the lines are: 0.06 * 0.8 = 0.048.
        EXPECT_NEAR(grads[1].stops[1].color.alpha, 0.06 * 0.8, 1e-9);
        EXPECT_NEAR(grads[1].stops[3].location, 0.78, 1e-9);
        EXPECT_NEAR(grads[1].stops[3].color.alpha, 0.035 * 0.8, 1e-9);
        // Every saved graphics state was restored; otherwise the clip would also cut off whatever
        // is drawn next.
        EXPECT_EQ(canvas.gStateDepth(), 0);
    }
}

TEST_F(RackChromeTest, HeaderAndDrawerFollowTheDrawerState) {
    struct Case {
        const char* what;
        double drawerHeight;
        bool open;
        double H;
    };
    const Case cases[] = {
        {"closed", 132, false, 330},
        {"open", 132, true, 330},
        {"open on a taller body", 132, true, 400},
        {"no drawer button", 0, false, 330},
        {"open without a drawer height", 0, true, 330},
    };
    AudioUnit au = openUnit<1>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        auto pc = rack::makePanel(au, "thrusta", c.H);
        // Set by hand over what makePanel chose, so that each case controls the button and the
        // open state independently.
        pc->drawerHeight = c.drawerHeight;
        pc->drawerOpen = c.open;
        rack::drawChrome(*pc, look(), "PUNCH BUS COMPRESSOR", {{300, "ATTACK"}, {420, "MIX"}}, c.H);

        // The button depends on the drawer height, the plate only on the open state. The last case
        // therefore expects a plate but no button.
        const bool button = c.drawerHeight > 0;
        EXPECT_EQ(gradientsIn(rack::kPrev), 1);
        EXPECT_EQ(gradientsIn(rack::kPreset), 1);
        EXPECT_EQ(gradientsIn(rack::kNext), 1);
        EXPECT_EQ(gradientsIn(rack::kDrawerBtn), button ? 1 : 0);
        const auto arrowUp = text("ORV  \u25B4");
        const auto arrowDown = text("ORV  \u25BE");
        EXPECT_EQ(arrowUp.has_value(), button && c.open);
        EXPECT_EQ(arrowDown.has_value(), button && !c.open);
        // At most one of the two labels exists, and none without a button, so the position is
        // checked only when there is one.
        if (const auto& label = arrowUp ? arrowUp : arrowDown) {
            test::expectNear(textCentre(*label), {CGRectGetMidX(rack::kDrawerBtn), 18});
            EXPECT_EQ(label->kern, 2.5);
        }

        const auto captions = textsAt(c.H + 118);
        const auto title = text("ORV DRAWER");
        // The plate starts where the body ends and is 132 high even when drawerHeight is 0.
        EXPECT_EQ(gradientsIn(CGRectMake(0, c.H, 960, 132)), c.open ? 2 : 0); // plate and sheen
        EXPECT_EQ(title.has_value(), c.open);
        if (c.open) {
            ASSERT_EQ(captions.size(), 2u);
            EXPECT_EQ(captions[0].text, "ATTACK");
            test::expectNear(textCentre(captions[0]), {300, c.H + 118});
            EXPECT_EQ(captions[1].text, "MIX");
            expectColour(captions[1].color, 0x222222, 1);
            test::expectNear(textCentre(*title), {110, c.H + 24});
            ASSERT_TRUE(text("fine tuning"));
            test::expectNear(textCentre(*text("fine tuning")), {110, c.H + 39});
        } else {
            EXPECT_TRUE(captions.empty());
            EXPECT_FALSE(text("fine tuning"));
        }

        // The face plate sits inside the bezel whatever the height.
        EXPECT_EQ(gradientsIn(CGRectMake(13, 49, 934, c.H - 62)), 2);
        const auto subtitle = text("PUNCH BUS COMPRESSOR");
        ASSERT_TRUE(subtitle);
        test::expectNear(textCentre(*subtitle), {150, 76});
        EXPECT_EQ(canvas.gStateDepth(), 0);
    }
}

TEST_F(RackChromeTest, BezelCastsItsShadowAndTheInnerShadowFades) {
    AudioUnit au = openUnit<1>();
    auto pc = rack::makePanel(au, "thrusta", 330);
    rack::Look l = look();
    // Five different colours, 0x100000 to 0x500000, so that swapped gradient stops would be
    // noticed.
    for (int i = 0; i < 5; ++i)
        l.bezel[i] = 0x100000 * (i + 1);
    rack::drawChrome(*pc, l, "", {}, 330);

    // The bezel reaches 5 points beyond the face plate on each side: 13 - 5 = 8 and 934 + 10 =
    // 944.
    const CGRect frame = CGRectMake(8, 44, 944, 278);
    int bezels = 0;
    for (const DrawOp& op : ops(DrawOp::Kind::LinearGradient)) {
        if (!CGRectEqualToRect(op.path.bounds(), frame)) continue;
        ++bezels;
        // Asserted rather than expected, because the next line reads through the optional.
        ASSERT_TRUE(op.shadow);
        EXPECT_EQ(op.shadow->blurRadius, 18);
        ASSERT_EQ(op.stops.size(), 5u);
        const double at[] = {0, 0.2, 0.5, 0.85, 1};
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(op.stops[i].location, at[i], 1e-9);
            expectColour(op.stops[i].color, 0x100000 * (i + 1), 1);
        }
    }
    EXPECT_EQ(bezels, 1);

    // Five rings inside the face plate, darkest outside.
    std::vector<DrawOp> rings;
    // The line width of 2 tells the rings from the plate's own lines, which are 0.5 wide.
    for (const DrawOp& op : ops(DrawOp::Kind::Stroke))
        if (op.path.lineWidth == 2) rings.push_back(op);
    ASSERT_EQ(rings.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(
            CGRectEqualToRect(rings[i].bounds, CGRectInset(CGRectMake(13, 49, 934, 268), i, i)));
        // Each ring loses 0.18 of the full shade: 0.5, 0.41, 0.32, 0.23 and 0.14 from the outside
        // in.
        EXPECT_NEAR(rings[i].color.alpha, 0.5 * (1 - 0.18 * i), 1e-9);
    }
    // No subtitle given: nothing at its place.
    EXPECT_TRUE(textsAt(76).empty());
}

TEST_F(RackChromeTest, HeaderShowsThePresentPresetName) {
    struct Case {
        const char* what;
        const char* userPreset; // nullptr: the unit's first factory preset
        bool unit;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"factory preset", nullptr, true, "Preset 0"},
        {"user preset", "My Mix", true, "My Mix"},
        {"empty name shows nothing", "", true, std::nullopt},
        {"no unit to ask", nullptr, false, "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        // A fresh unit for each case, so a user preset from one case cannot show up in the next.
        AudioUnit au = openUnit<5>();
        // An empty string is still a non-null pointer, so that case does set a user preset, one
        // without a name.
        if (c.userPreset) setUserPreset(au, c.userPreset);
        auto pc = rack::makePanel(c.unit ? au : nullptr, "thrusta", 330);
        rack::drawHeaderDynamic(*pc);
        const auto names = textsAt(18);
        // An empty name must leave no text at all. The case ends here because the checks below
        // read the first entry.
        if (!c.shown) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].text, *c.shown);
        test::expectNear(textCentre(names[0]), {CGRectGetMidX(rack::kPreset), 18});
        EXPECT_EQ(names[0].fontSize, 10.5);
        EXPECT_EQ(names[0].kern, 1.2);
        expectColour(names[0].color, 0xEDE3CF, 1);
    }
}

TEST_F(RackChromeTest, UpdateBadgeShowsTheAvailableVersion) {
    AudioUnit au = openUnit<1>();
    auto pc = rack::makePanel(au, "thrusta", 330);
    rack::drawHeaderDynamic(*pc);
    // With no version stored the header draws no filled shape, so the single fill expected later
    // can only be the badge.
    EXPECT_TRUE(ops(DrawOp::Kind::Fill).empty());

    plat::UserDefaults::standard().setString(update::kLatestKey, "1.0.10");
    rec.clear();
    rack::drawHeaderDynamic(*pc);
    const auto badge = text("UPDATE  1.0.10");
    ASSERT_TRUE(badge);
    test::expectNear(textCentre(*badge), {CGRectGetMidX(rack::kUpdate), 18});
    EXPECT_EQ(badge->kern, 1.6);
    const auto fills = ops(DrawOp::Kind::Fill);
    // One faint fill and one strong outline in the same colour make up the badge.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect(fills[0].bounds, rack::kUpdate));
    expectColour(fills[0].color, 0xF2A33A, 0.14);
    const auto strokes = ops(DrawOp::Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    expectColour(strokes[0].color, 0xF2A33A, 0.85);
}

// The plate is a pure function of its seed: drawing it twice gives the same pixels, another
// seed other pixels.
TEST_F(RackChromeTest, PlatesWithTheSameSeedAreIdenticalPixels) {
    // Rectangle, colours and strength are fixed, so the seed is the only thing that can make two
    // paintings differ.
    auto paint = [](uint32_t seed) {
        plat::Bitmap bitmap(120, 60);
        {
            // The inner block ends the canvas and its scope before the bitmap they draw into is
            // returned.
            plat::Canvas c(bitmap.surface());
            plat::CurrentCanvasScope s(c);
            const CGRect r = CGRectMake(0, 0, 120, 60);
            rack::brushedPlate(plat::BezierPath::rect(r), r, 0x9A9A9A, 0x8A8A8A, 0x7A7A7A, seed,
                               1.0);
        }
        return bitmap;
    };
    auto a = paint(rack::kFaceSeed);
    auto b = paint(rack::kFaceSeed);
    auto c = paint(rack::kDrawerSeed);
    bool sameAB = true, sameAC = true;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            // The results are folded into two flags, which gives one verdict per pair instead of
            // one for each of the 7200 pixels. A single differing pixel is enough to clear a flag.
            sameAB = sameAB && a.argbAt(x, y) == b.argbAt(x, y);
            sameAC = sameAC && a.argbAt(x, y) == c.argbAt(x, y);
        }
    EXPECT_TRUE(sameAB);
    EXPECT_FALSE(sameAC);
}

} // namespace
} // namespace orv::ui::racktest
