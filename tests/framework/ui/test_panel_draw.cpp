// Panel drawing: the cached static layer and when it is rendered again, the order of the
// layers, the primitive and caption each control kind draws, lock shades, per-control theme
// colours and the resize grip.
#include "PanelTestSupport.h"
#include "support/UiTestSupport.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Knob.h"
#include "framework/ui/LedButton.h"
#include "framework/ui/Switches.h"

#include <functional>

using namespace orv::ui;
using namespace orv::ui::paneltest;
using orv::ui::test::expectColour;
using orv::ui::test::record;
using orv::ui::test::textCentre;
using Kind = plat::DrawOp::Kind;

namespace {

// Same operations with the same geometry, colours and texts.
void expectSameDrawing(const std::vector<plat::DrawOp>& got,
                       const std::vector<plat::DrawOp>& want) {
    // The assertion leaves only this helper, not the calling test. It keeps the loop from indexing
    // past the end of the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].bounds, want[i].bounds);
        EXPECT_EQ(got[i].color, want[i].color);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].point, want[i].point);
        EXPECT_EQ(got[i].fontSize, want[i].fontSize);
        EXPECT_EQ(got[i].kern, want[i].kern);
    }
}

// Tests here change shared drawing state such as theme() without restoring it, so the settings are
// reset on both sides of a test. The panel is created after the base fixture is up and destroyed
// before it goes down.
class PanelDraw : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        test::resetDrawingSettings();
        pc = makePanel();
    }
    void TearDown() override {
        pc.reset();
        test::resetDrawingSettings();
        PanelFixture::TearDown();
    }
    std::vector<plat::DrawOp> drawPanel() {
        return record([&] { pc->draw(); });
    }
    std::unique_ptr<PanelController> pc;
};

// The static hook counts its own calls, which tells a fresh rendering from a reused one. The
// recorded bitmap operation then gives the size of the layer in points and in pixels.
TEST_F(PanelDraw, StaticLayerIsRenderedOnlyWhenZoomBackingOrDrawerChange) {
    int renders = 0;
    pc->staticHook = [&](PanelController&) {
        ++renders;
        orv::ui::cg()->fillRect(CGRectMake(0, 0, 10, 10), plat::Color::fromRGB(0xFF0000));
    };
    pc->backingScale = 2;

    auto ops = drawPanel();
    EXPECT_EQ(renders, 1);
    auto bitmaps = record([&] { pc->draw(); });
    EXPECT_EQ(renders, 1) << "a second draw reuses the cache";
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].kind, Kind::Bitmap);
    EXPECT_EQ(ops[0].rect, CGRectMake(0, 0, 960, 330));
    EXPECT_EQ(ops[0].pixelWidth, 1920);
    EXPECT_EQ(ops[0].pixelHeight, 660);
    // The cache holds the hook's drawing the right way up, at device pixels.
    ASSERT_TRUE(pc->staticCache);
    // At two pixels per point the square covers pixels 0 to 19 on both axes, so (19, 19) is still
    // red and (21, 21) is fully transparent. Drawn upside down, the square would lie in the bottom
    // rows and the first check would fail.
    EXPECT_EQ(pc->staticCache->argbAt(19, 19), 0xFFFF0000u);
    EXPECT_EQ(pc->staticCache->argbAt(21, 21), 0u);
    EXPECT_EQ(pc->staticCache->size(), (CGSize{960, 330}));

    pc->scale = 1.25;
    ops = drawPanel();
    drawPanel();
    EXPECT_EQ(renders, 2) << "zoom 1.25 renders once, then reuses";
    // Zoom and backing multiply: 960 × 1.25 × 2 = 2400 pixels. The rectangle stays at 960 points
    // because the zoom sits in the transform; with the zoom in both, the layer would be enlarged
    // twice.
    EXPECT_EQ(ops[0].pixelWidth, 2400);
    EXPECT_EQ(ops[0].rect, CGRectMake(0, 0, 960, 330)) << "drawn in panel points";
    EXPECT_DOUBLE_EQ(ops[0].ctm.a, 1.25);

    pc->backingScale = 1;
    drawPanel();
    EXPECT_EQ(renders, 3);

    // An open drawer adds its height to the panel: 330 + 132 = 462 points. With the backing scale
    // now 1, that is 577.5 pixels, and rounding up keeps the last part row inside the bitmap.
    pc->drawerHeight = 132;
    pc->drawerOpen = true;
    ops = drawPanel();
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(ops[0].rect, CGRectMake(0, 0, 960, 462));
    EXPECT_EQ(ops[0].pixelHeight, 578); // ceil(462 × 1.25)
}

// Without a hook the draw neither emits a bitmap operation nor creates a cache, so staticCache
// stays null.
TEST_F(PanelDraw, WithoutStaticHookNoLayerIsCached) {
    auto ops = drawPanel();
    EXPECT_TRUE(std::none_of(ops.begin(), ops.end(),
                             [](const plat::DrawOp& op) { return op.kind == Kind::Bitmap; }));
    EXPECT_FALSE(pc->staticCache);
}

TEST_F(PanelDraw, LayersAreDrawnInOrder) {
    pc->staticHook = [](PanelController&) {};
    pc->dynamicHook = [](PanelController&) { text("DYNAMIC", {100, 100}, 10, silk(), false, 0); };
    pc->overlayHook = [](PanelController&) { text("OVERLAY", {100, 100}, 10, silk(), false, 0); };
    Control knob = control(kKnob, kGain, {300, 150}, 20);
    knob.label = "GAIN";
    pc->controls.push_back(knob);

    const auto ops = drawPanel();
    // Reduces the operations to layer names: a bitmap counts as static, operations without text
    // are dropped and repeats in a row are merged, so a text drawn in several operations appears
    // once.
    std::vector<std::string> order;
    for (const plat::DrawOp& op : ops) {
        const std::string what = op.kind == Kind::Bitmap ? "static" : op.text;
        if (!what.empty() && (order.empty() || order.back() != what)) order.push_back(what);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"static", "DYNAMIC", "GAIN", "OVERLAY"}));
    // The grip comes last: three strokes in the bottom-right corner.
    ASSERT_GE(ops.size(), 3u);
    // The size is unsigned, so the check above has to stop a shorter list, for which size() - 3
    // would wrap to a huge index.
    for (std::size_t i = ops.size() - 3; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].kind, Kind::Stroke);
}

// Each kind draws its primitive with the control's arguments, then its caption.
TEST_F(PanelDraw, EachKindDrawsItsPrimitiveAndCaption) {
    // Accent and silk differ so that a read-out drawn in the caption colour, or the reverse, fails
    // the comparison.
    theme().accent = 0x11AA33;
    theme().silk = 0xE0E0E0;
    const plat::Color ink = rgb(0xE0E0E0, 1);
    const plat::Color readOut = rgb(0x11AA33, 1);
    const std::vector<std::string> five = {"A", "B", "C", "D", "E"};

    // The expected drawing calls the primitive directly and is compared with what drawControl
    // records. A case thus pins down the arguments and the text positions, while the look of the
    // primitive can change without touching this table.
    struct Case {
        const char* name;
        Control c;
        std::function<void()> expected;
    };
    std::vector<Case> cases;

    {
        // With inverted set, value 0 counts as on. Size 0 reaches drawToggle as 1, while the 1.2
        // of the next case passes through unchanged.
        Control c = control(kToggle, kSwitch, {100, 100}, 0);
        c.valueLabels = {"ON", "OFF"};
        c.inverted = true;
        c.value = 0;
        cases.push_back({"inverted toggle at 0 is on", c, [] {
                             drawToggle({100, 100}, true, "ON", "OFF", 1);
                         }});
        c.inverted = false;
        c.size = 1.2;
        cases.push_back({"toggle at 0 is off", c, [] {
                             drawToggle({100, 100}, false, "ON", "OFF", 1.2);
                         }});
    }
    {
        Control c = control(kButton, kSwitch, {200, 100}, 0.85);
        c.label = "AUTO";
        c.value = 1;
        // The border colour is a shared setting, not an argument of drawLedButton, so the expected
        // drawing sets it, draws and puts back -1.
        c.borderColor = 0x00FF00;
        cases.push_back({"lit button with border", c, [] {
                             ledBorderColor() = 0x00FF00;
                             drawLedButton({200, 100}, true, "AUTO", 0.85);
                             ledBorderColor() = -1;
                         }});
    }
    {
        Control c = control(kRadioRow, kChoice, {300, 100}, 0.95);
        c.valueLabels = {"L", "R", "ALL"};
        c.label = "CH";
        c.value = 2;
        c.spacing = 1.2;
        // The flag after the labels follows the last label: true for "ALL" but false for "All"
        // below, so case matters. The lambda copies c here, and relabelling c for the next case
        // leaves this one alone.
        cases.push_back({"radio row ending in ALL", c, [=] {
                             drawRadioRow({300, 100}, 2, c.valueLabels, true, false, 0.95, 1.2);
                             text("CH", {300, 100 + 19 * 0.95}, 8.5, ink, true, 0.8);
                         }});
        c.valueLabels = {"L", "R", "All"};
        cases.push_back({"radio row ending in All", c, [=] {
                             drawRadioRow({300, 100}, 2, c.valueLabels, false, false, 0.95, 1.2);
                             text("CH", {300, 100 + 19 * 0.95}, 8.5, ink, true, 0.8);
                         }});
        c.vertical = true;
        c.size = 1;
        // The caption of this column sits 12 × 2 + 18 = 42 points below the centre, where the row
        // used 19 × size. The spacing of 1.2 does not enter into it.
        cases.push_back({"vertical radio row", c, [=] {
                             drawRadioRow({300, 100}, 2, c.valueLabels, false, true, 1, 1.2);
                             text("CH", {300, 100 + 12 * 2 + 18}, 8.5, ink, true, 0.8);
                         }});
    }
    {
        Control c = control(kSelector, kChoice, {400, 100}, 18);
        c.valueLabels = {"1", "2", "3", "4"};
        c.label = "SEL";
        c.value = 1;
        cases.push_back({"selector", c, [=] {
                             drawSelector({400, 100}, 18, 1, c.valueLabels, 55);
                             text("SEL", {400, 100 + 18 + 12}, 8.5, ink, true, 0.8);
                         }});
    }
    {
        Control c = control(kTrimPot, kGain, {500, 100}, 8);
        c.label = "TRIM";
        // kGain runs from -24 to 24, so 12 gives (12 + 24) / 48 = 0.75 of the travel. The read-out
        // hangs 9 points under the caption, at y = 130.
        c.value = 12;
        c.formatter = formatSignedDb;
        cases.push_back({"trim pot", c, [=] {
                             drawTrimPot({500, 100}, 8, 0.75f);
                             text("TRIM", {500, 100 + 8 + 13}, 7.5, ink, true, 0.6);
                             text("+12.0 dB", {500, 100 + 21 + 9}, 7, readOut, false, 0.3);
                         }});
    }
    {
        Control c = control(kSteppedKnob, kMode, {600, 100}, 19);
        c.valueLabels = five;
        c.label = "MODE";
        // The position comes from the label count: index 3 of five labels is 3 / 4 = 0.75. The
        // formatter still gets the raw value, so the read-out is "3 %".
        c.value = 3;
        c.sweep = 125;
        c.capColor = 0x123456;
        c.formatter = formatPercent;
        cases.push_back(
            {"stepped knob at index 3 of 5", c, [=] {
                 drawKnob({600, 100}, 19, 0.75f, &five, 125, 0x123456, 11, -1, -1, false);
                 const double y = 100 + 0.9 * 8.5 + 19 + 8;
                 text("MODE", {600, y}, 8.5, ink, true, 0.8);
                 text("3 %", {600, y + 9.5}, 0.85 * 8.5, readOut, false, 0.3);
             }});
    }
    {
        Control c = control(kKnob, kGain, {700, 100}, 24);
        c.valueLabels = five;
        c.label = "GAIN";
        // The position is (-12 + 24) / 48 = 0.25. No formatter is set, so no read-out is expected.
        // Note that drawKnob takes knobColor2 before knobColor.
        c.value = -12;
        c.bipolar = true;
        c.knobColor = 0x0000FF;
        c.knobColor2 = 0xFF0000;
        // Here r is 42.84, and 42.84 × 0.7071 = 30.29 lies just above the floor of 30, so the
        // caption offset is 7.65 + 30.29 = 37.94.
        const double r = 27 + 0.16 * 24 + 12;
        const double offset = 0.9 * 8.5 + std::max(r * std::cos(M_PI / 4), 30.0);
        cases.push_back(
            {"continuous knob with scale labels", c, [=] {
                 drawKnob({700, 100}, 24, 0.25f, &five, 135, -1, 11, 0xFF0000, 0x0000FF, true);
                 text("GAIN", {700, 100 + offset}, 8.5, ink, true, 0.8);
             }});
    }

    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        expectSameDrawing(record([&] { pc->drawControl(t.c); }), record(t.expected));
        // drawControl has to put the shared border colour back, or the border of the lit button
        // would carry over to buttons drawn later.
        EXPECT_EQ(ledBorderColor(), -1);
    }
}

TEST_F(PanelDraw, KnobCaptionSitsBelowItsScale) {
    Control small = control(kKnob, kGain, {100, 100}, 24);
    small.valueLabels = {"-24", "0", "24"};
    small.label = "SMALL";
    auto ops = record([&] { pc->drawControl(small); });
    auto caption =
        std::find_if(ops.begin(), ops.end(), [](auto& op) { return op.text == "SMALL"; });
    ASSERT_NE(caption, ops.end());
    // The default sweep of 135 degrees to each side ends 45 degrees from straight down, so the
    // cosine gives how far down the end of the scale reaches. The caption has to clear that point.
    const double expected =
        0.9 * 8.5 + std::max((27 + 3.84 + 12) * std::cos(45 * M_PI / 180), 30.0);
    EXPECT_NEAR(textCentre(*caption).y - 100, expected, 1e-9);
    EXPECT_NEAR(expected, 37.94, 0.01);
    EXPECT_EQ(caption->kern, 0.8);
    EXPECT_EQ(caption->fontSize, 8.5);

    // The caption style depends on the knob size: going from 24 to 32 raises the font from 8.5 to
    // 11 and the kerning from 0.8 to 1.6.
    Control big = small;
    big.size = 32;
    big.label = "BIG";
    ops = record([&] { pc->drawControl(big); });
    caption = std::find_if(ops.begin(), ops.end(), [](auto& op) { return op.text == "BIG"; });
    ASSERT_NE(caption, ops.end());
    EXPECT_EQ(caption->fontSize, 11);
    EXPECT_EQ(caption->kern, 1.6);
}

TEST_F(PanelDraw, ReadOutGlowsOnlyWithTheThemeFlag) {
    Control c = control(kKnob, kGain, {100, 100}, 20);
    c.formatter = formatSignedDb;
    c.value = 3;
    for (bool glow : {false, true}) {
        theme().valueGlow = glow;
        const auto ops = record([&] { pc->drawControl(c); });
        auto readOut =
            std::find_if(ops.begin(), ops.end(), [](auto& op) { return op.text == "+3.0 dB"; });
        ASSERT_NE(readOut, ops.end());
        // The shadow is an optional that stays empty without glow, so its fields may be read only
        // inside the branch below.
        EXPECT_EQ(readOut->shadow.has_value(), glow);
        if (glow) {
            EXPECT_EQ(readOut->shadow->blurRadius, 6);
            expectColour(readOut->shadow->color, theme().accent, 0.75);
        }
    }
}

TEST_F(PanelDraw, LockedControlsAreShadedAndDrawerControlsHiddenWhileClosed) {
    Control out = control(kKnob, kOutput, {400, 150}, 30);
    out.lockParam = kAuto;
    Control drawerKnob = control(kKnob, kGain, {400, 380}, 20);
    drawerKnob.lockParam = kAuto;
    drawerKnob.inDrawer = true;
    drawerKnob.label = "IN DRAWER";
    pc->controls = {out, drawerKnob};
    pc->meters = {{kAuto, 1.0f}}; // the lock value comes from the meter list first
    pc->drawerHeight = 132;

    // A lock shade is recognised by its colour alone, black at half opacity, so the controls in
    // this test must not draw other fills in exactly that colour.
    auto fills = [](const std::vector<plat::DrawOp>& ops) {
        std::vector<plat::DrawOp> shades;
        for (const auto& op : ops)
            if (op.kind == Kind::Fill && op.color == plat::Color::black(0.5)) shades.push_back(op);
        return shades;
    };
    auto ops = drawPanel();
    auto shades = fills(ops);
    ASSERT_EQ(shades.size(), 1u);
    // The shade reaches 3 points past the knob: 30 + 3 = 33 to each side of the centre, a square
    // of 66. The drawer knob has the same lock but adds no shade while the drawer is closed.
    EXPECT_EQ(shades[0].bounds, CGRectMake(400 - 33, 150 - 33, 66, 66));
    EXPECT_TRUE(
        std::none_of(ops.begin(), ops.end(), [](auto& op) { return op.text == "IN DRAWER"; }));

    pc->drawerOpen = true;
    ops = drawPanel();
    EXPECT_EQ(fills(ops).size(), 2u);
    EXPECT_TRUE(
        std::any_of(ops.begin(), ops.end(), [](auto& op) { return op.text == "IN DRAWER"; }));

    // A lock value of 0.4 leaves both knobs unlocked where 1.0 locked them, and the draw picks up
    // the new meter value without a poll.
    pc->meters[0].second = 0.4f;
    EXPECT_TRUE(fills(drawPanel()).empty());

    // Without a meter entry the lock parameter is read from the unit.
    pc->meters.clear();
    setParameter(kAuto, 1);
    EXPECT_EQ(fills(drawPanel()).size(), 2u);
}

TEST_F(PanelDraw, SilkColourAppliesToItsControlOnly) {
    theme().silk = 0xE0E0E0;
    Control red = control(kKnob, kGain, {100, 100}, 20);
    red.label = "RED";
    // The silk colour of a control replaces the accent too, so its read-out is also checked for
    // red. This knob is listed before the plain one, whose caption would show a colour left
    // behind.
    red.silkColor = 0xFF0000;
    red.knobStyle = 7;
    red.formatter = formatSignedDb;
    Control plain = control(kKnob, kGain, {300, 100}, 20);
    plain.label = "PLAIN";
    pc->controls = {red, plain};
    int styleSeen = -1;
    // The hook runs while a knob is being drawn, so it sees the theme as changed for that control;
    // x = 100 picks out the red knob.
    knobImageHook() = [&](CGPoint c, double, float, int) {
        if (c.x == 100) styleSeen = theme().knobStyle;
        return false;
    };

    // This must be a copy: a reference would follow theme() and compare it with itself.
    const Theme before = theme();
    const auto ops = drawPanel();
    for (const auto& op : ops) {
        if (op.text == "RED" || op.text == "+0.0 dB") expectColour(op.color, 0xFF0000, 1);
        if (op.text == "PLAIN") expectColour(op.color, 0xE0E0E0, 1);
    }
    EXPECT_EQ(styleSeen, 7);
    EXPECT_EQ(theme().silk, before.silk);
    EXPECT_EQ(theme().accent, before.accent);
    EXPECT_EQ(theme().tick, before.tick);
    EXPECT_EQ(theme().knobStyle, before.knobStyle);
}

TEST_F(PanelDraw, GripMarksTheBottomRightCorner) {
    theme().silk = 0x808080;
    pc->drawerHeight = 132;
    for (bool open : {false, true}) {
        pc->drawerOpen = open;
        const double h = open ? 462 : 330;
        const auto ops = drawPanel();
        // No hooks or controls are set, so the three strokes of the grip are the whole drawing.
        ASSERT_EQ(ops.size(), 3u);
        const double d[] = {5, 9, 13};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The strokes run from the right edge to the bottom edge, 3 points inside both. With
            // the drawer closed the first goes from (957, 325) to (955, 327) and the last from
            // (957, 317) to (947, 327).
            EXPECT_EQ(test::firstPoint(ops[i].path), (CGPoint{957, h - d[i]}));
            EXPECT_EQ(test::lastPoint(ops[i].path), (CGPoint{960 - d[i], h - 3}));
            EXPECT_EQ(ops[i].path.lineWidth, 1);
            expectColour(ops[i].color, open ? 0xFFFFFF : 0x808080, 0.35);
        }
    }
}

} // namespace
