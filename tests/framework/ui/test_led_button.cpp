/*
 * Checks how the lit button draws each of its looks, its caption and the parts that callers can
 * replace. The fixture's button() sets the look, clears the recording and draws once, after which
 * a test finds shapes by stroke width, radius or kind. Theme colours, the glow switch, the border
 * slot and the image hook are shared state outside button(), so they have to be set before the
 * call and stay in force for the next one. Expected lengths are the lengths at scale 1 times s.
 */
#include "support/UiTestSupport.h"

#include "framework/ui/Fonts.h"
#include "framework/ui/LedButton.h"

#include <algorithm>

using namespace orv::ui;
using namespace orv::ui::test;
using Kind = plat::DrawOp::Kind;

namespace {

// The coordinates differ, so a mix-up of x and y would show.
constexpr CGPoint kC{200, 100};

class ButtonTest : public RecordingTest {
protected:
    // Clears the recording first, so the operations belong to this one button and tests can count
    // them without cleaning up between calls.
    void button(int look, bool lit, double s, std::string_view label = "BYPASS") {
        theme().buttonStyle = look;
        rec.clear();
        drawLedButton(kC, lit, label, s);
    }
    std::vector<plat::DrawOp> strokesOfWidth(double w) const {
        std::vector<plat::DrawOp> out;
        for (const plat::DrawOp& op : ops(Kind::Stroke))
            if (std::abs(op.path.lineWidth - w) < 1e-9) out.push_back(op);
        return out;
    }
    // Centre and radius of a circle op.
    static std::pair<CGPoint, double> circleOf(const plat::DrawOp& op) {
        // The bounds are those of the path without its stroke width: the lamp ring reads as radius
        // 15.8 although its line is 3.2 wide.
        const CGRect b = op.bounds;
        return {{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, b.size.width / 2};
    }
};

} // namespace

TEST_F(ButtonTest, LampRingLitAndUnlit) {
    for (bool lit : {true, false}) {
        button(1, lit, 1);
        const auto ring = strokesOfWidth(3.2);
        ASSERT_EQ(ring.size(), 1u);
        const auto [centre, radius] = circleOf(ring[0]);
        expectNear(centre, kC, 1e-9);
        EXPECT_NEAR(radius, 15.8, 1e-9);
        if (lit) {
            // The lit ring is the lamp colour 0xF0B04A moved a quarter of the way to white: red is
            // 240 + 0.25·15 = 243.75. Its glow keeps the pure colour.
            EXPECT_NEAR(ring[0].color.red, 243.75 / 255, 1e-9);
            EXPECT_NEAR(ring[0].color.green, 195.75 / 255, 1e-9);
            EXPECT_NEAR(ring[0].color.blue, 119.25 / 255, 1e-9);
            ASSERT_TRUE(ring[0].shadow);
            EXPECT_DOUBLE_EQ(ring[0].shadow->blurRadius, 12);
            expectColour(ring[0].shadow->color, 0xF0B04A, 0.95);
        } else {
            // Unlit, the same colour is cut to a fifth: 240 becomes 48 and 176 becomes 35.2. There
            // is no glow.
            EXPECT_NEAR(ring[0].color.red, 48 / 255.0, 1e-9);
            EXPECT_NEAR(ring[0].color.green, 35.2 / 255, 1e-9);
            EXPECT_NEAR(ring[0].color.blue, 14.8 / 255, 1e-9);
            EXPECT_FALSE(ring[0].shadow);
        }
        const auto caption = texts("BYPASS");
        ASSERT_EQ(caption.size(), 1u);
        expectNear(textCentre(caption[0]), {kC.x, kC.y + 31}, 1e-9);
        EXPECT_DOUBLE_EQ(caption[0].fontSize, 9);
        EXPECT_DOUBLE_EQ(caption[0].color.alpha, lit ? 1 : 0.5);
    }
}

TEST_F(ButtonTest, LengthsScaleButCaptionsStopAtNinetyPercent) {
    button(1, true, 0.5);
    const auto ring = strokesOfWidth(1.6);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(circleOf(ring[0]).second, 7.9, 1e-9);
    const auto caption = texts("BYPASS")[0];
    // The font stops shrinking at 0.9, since 9·0.5 = 4.5 would be too small to read. The distance
    // below the button is not held back: 31·0.5 = 15.5.
    EXPECT_DOUBLE_EQ(caption.fontSize, 9 * 0.9);
    expectNear(textCentre(caption), {kC.x, kC.y + 8.5 + 7}, 1e-9);
}

TEST_F(ButtonTest, KeycapBorderComesFromTheHandOverSlot) {
    for (int border : {0xFF0000, -1}) {
        // The colour does not pass through the arguments of drawLedButton, so it must be in the
        // slot before the call. -1 stands for no border colour and brings back the thin dark
        // outline.
        ledBorderColor() = border;
        button(3, false, 2);
        // The keycap outline is the 64 × 40 rounded rectangle's stroke.
        std::vector<plat::DrawOp> outline;
        // Found by its width of 64, which is 32 at scale 2, because the line width is one of the
        // things that changes with the border.
        for (const plat::DrawOp& op : ops(Kind::Stroke))
            if (std::abs(op.bounds.size.width - 64) < 1e-9) outline.push_back(op);
        ASSERT_EQ(outline.size(), 1u);
        if (border >= 0) {
            expectColour(outline[0].color, 0xFF0000, 1);
            EXPECT_DOUBLE_EQ(outline[0].path.lineWidth, 3.2);
        } else {
            expectColour(outline[0].color, 0x000000, 0.55);
            EXPECT_DOUBLE_EQ(outline[0].path.lineWidth, 0.8);
        }
    }
    // Other looks ignore the slot.
    ledBorderColor() = 0xFF0000;
    // The slot still holds red here, so a look that read it would show a red stroke.
    button(0, false, 1);
    for (const plat::DrawOp& op : ops(Kind::Stroke))
        EXPECT_NE(op.color, plat::Color::fromRGB(0xFF0000));
}

TEST_F(ButtonTest, SmallSlideMovesItsKnobAndCaptionsBesideThePill) {
    theme().accent = 0x11AA33;
    for (bool lit : {true, false}) {
        button(5, lit, 2, "LINK");
        // The knob disc of radius 7·s.
        bool knob = false;
        // The flag is needed because the loop checks just the discs of radius 14; without it a
        // missing knob would pass unnoticed.
        for (const plat::DrawOp& op : ops(Kind::LinearGradient)) {
            const auto [centre, radius] = circleOf(op);
            if (std::abs(radius - 14) < 1e-9) {
                expectNear(centre, {kC.x + (lit ? 18 : -18), kC.y}, 1e-9);
                knob = true;
            }
        }
        EXPECT_TRUE(knob);
        const auto caption = texts("LINK");
        ASSERT_EQ(caption.size(), 1u);
        // The point is the left edge of the text, so the caption starts 29·2 = 58 from the centre
        // whatever its length. The other looks centre theirs below the button.
        EXPECT_NEAR(caption[0].point.x, kC.x + 58, 1e-9); // left-aligned
        EXPECT_NEAR(caption[0].point.y, kC.y - caption[0].size.height / 2, 1e-9);
        EXPECT_DOUBLE_EQ(caption[0].kern, 1.2);
        EXPECT_EQ(caption[0].fontName, font(17, true).postScriptName());
        // A lit caption takes the accent colour, not the silk ink; an unlit one is silk at half
        // strength.
        if (lit)
            expectColour(caption[0].color, 0x11AA33, 1);
        else
            expectColour(caption[0].color, theme().silk, 0.5);
    }
}

TEST_F(ButtonTest, ImageHookDrawsTheBodyAndTheButtonItsCaption) {
    for (int look : {0, 1, 5}) {
        CGRect cell{};
        // Starts as something other than empty, so that an empty label proves the hook ran and was
        // given none.
        std::string gotLabel = "unset";
        buttonImageHook() = [&](CGRect r, bool lit, std::string_view label, double s) {
            cell = r;
            gotLabel = label;
            EXPECT_TRUE(lit);
            EXPECT_DOUBLE_EQ(s, 1.5);
            return true;
        };
        button(look, true, 1.5, "MUTE");
        // The cell is 32 × 20 at scale 1, centred on the button: at 1.5 it is 48 × 30.
        EXPECT_EQ(cell, CGRectMake(kC.x - 24, kC.y - 15, 48, 30));
        EXPECT_EQ(gotLabel, ""); // the hook never gets the caption
        ASSERT_EQ(rec.ops().size(), 1u) << look;
        const plat::DrawOp caption = rec.ops()[0];
        EXPECT_EQ(caption.text, "MUTE");
        // With a hooked body the caption is placed as in look 0, 20·1.5 below the centre at size
        // 8·1.5, whatever the look. Even look 5 gives up its place beside the pill.
        expectNear(textCentre(caption), {kC.x, kC.y + 30}, 1e-9);
        EXPECT_DOUBLE_EQ(caption.fontSize, 12);
    }
    // A hook that declines must leave the full built-in body, which takes far more than the single
    // caption operation seen above.
    buttonImageHook() = [](CGRect, bool, std::string_view, double) { return false; };
    button(1, true, 1);
    EXPECT_GT(rec.ops().size(), 10u);
}

TEST_F(ButtonTest, LightBezelHaloIgnoresTheGlowSetting) {
    theme().ledGlow = false;
    // The unlit button records no radial gradient, so the one found after lighting it has to be
    // the halo.
    button(6, false, 1);
    EXPECT_TRUE(ops(Kind::RadialGradient).empty());
    EXPECT_EQ(strokesOfWidth(1).size(), 1u); // the cap outline only, no hot core

    button(6, true, 1);
    const auto halo = ops(Kind::RadialGradient);
    ASSERT_EQ(halo.size(), 1u);
    ASSERT_EQ(halo[0].stops.size(), 3u);
    EXPECT_DOUBLE_EQ(halo[0].stops[0].location, 0.45);
    EXPECT_DOUBLE_EQ(halo[0].stops[1].color.alpha, 0.85);
    const auto core = strokesOfWidth(1);
    // The hot core is stroked before the cap outline, which is the one stroke also present when
    // unlit.
    ASSERT_EQ(core.size(), 2u);
    EXPECT_NEAR(circleOf(core[0]).second, 14.6, 1e-9);
}

TEST_F(ButtonTest, LooksOutsideTheRangeDrawLookZero) {
    // Compares kinds and bounds in drawing order, not colours: enough to tell one look's shapes
    // from another's.
    auto signature = [&] {
        std::vector<std::pair<Kind, CGRect>> sig;
        for (const plat::DrawOp& op : rec.ops())
            sig.emplace_back(op.kind, op.bounds);
        return sig;
    };
    for (bool lit : {true, false}) {
        button(0, lit, 1);
        const auto zero = signature();
        // 7 is the first number past the last look, so it tests the edge of the range, and -1 the
        // other side.
        for (int look : {7, -1, 100}) {
            button(look, lit, 1);
            EXPECT_EQ(signature(), zero) << look;
        }
    }
}

TEST_F(ButtonTest, CaptionsFollowEachLook) {
    // Taken at scale 1, so offsets and sizes are the unscaled ones. Look 5 is left out because its
    // caption stands beside the button. Two looks break the pattern: 2 does not dim its caption
    // when unlit, and 4 uses the regular font.
    const struct {
        int look;
        double dy, size;
        bool bold;
        double unlitAlpha;
    } cases[] = {
        {0, 20, 8, true, 0.5}, {1, 31, 9, true, 0.5},    {2, 28, 8.5, true, 1},
        {3, 20, 8, true, 0.5}, {4, 24, 8.5, false, 0.5}, {6, 31, 9, true, 0.5},
    };
    for (const auto& k : cases) {
        button(k.look, false, 1);
        const auto caption = texts("BYPASS");
        ASSERT_EQ(caption.size(), 1u) << k.look;
        expectNear(textCentre(caption[0]), {kC.x, kC.y + k.dy}, 1e-9);
        EXPECT_DOUBLE_EQ(caption[0].fontSize, k.size);
        EXPECT_EQ(caption[0].fontName, font(k.size, k.bold).postScriptName()) << k.look;
        EXPECT_DOUBLE_EQ(caption[0].color.alpha, k.unlitAlpha) << k.look;
        // An empty label must leave no text operation at all, not one with an empty string.
        button(k.look, false, 1, "");
        EXPECT_TRUE(ops(Kind::Text).empty());
    }
}
