// Lumivo's panel on a Lumivo unit registered in-process: the control table read back from the
// controller against the parameter table, the read-outs at their edges, the chrome texts, the
// TUBE lamp and the drawer.
#include "plugins/compressors/Lumivo/LumivoPanel.h"
#include "plugins/compressors/Lumivo/Lumivo.h"
#include "plugins/compressors/Lumivo/LumivoParams.h"

#include "framework/ui/Theme.h"
#include "support/EffectPanelTest.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace orv::lumivo;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
namespace art = orv::lumivo_art;
using Kind = plat::DrawOp::Kind;

namespace {

using LumivoPanelTest =
    orvtest::EffectPanelTest<orv::Lumivo, ORV_Lumivo_VIEW, orv::lumivo::kIdentity>;

// What the panel table gives a control of its own; the rest comes from the parameter table.
struct ControlRow {
    // Compared as a raw number with Control::type. Type 0 is the knob: the read-out test calls the
    // formatter of such rows, and the table test allows a formatter on kKnob alone.
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    std::optional<std::string> caption; // none: the parameter's name
    // Left empty where no scale is printed, as on ATTACK and RELEASE. For a stepped control other
    // than a button the count must also match the parameter's value strings, so METER's three
    // labels need three strings.
    std::vector<std::string> valueLabels;
    // An engaged 0 differs from an empty optional: AUTO GAIN's 0.0f replaces the parameter's
    // default, while an empty entry falls back to it.
    std::optional<float> doubleClick; // the panel's own double-click value
    double sweep, labelSize;
    bool logTaper, inDrawer;
};

// Keeps the drawing order and drops every operation that is not text.
std::vector<std::string> texts(const std::vector<plat::DrawOp>& ops) {
    std::vector<std::string> out;
    for (const plat::DrawOp& op : ops)
        if (op.kind == Kind::Text) out.push_back(op.text);
    return out;
}

// Matches whole strings, not parts of them, so a caption has to be drawn as one text operation
// with exactly this wording.
bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

// Walks the expected rows and the controller's controls in step, taking range, name and default
// from kParams so that the rows hold just what the panel adds.
TEST_F(LumivoPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<ControlRow> rows = {
        {0, kGain, {258, 128}, 30, {}, {"-10", "0", "10", "20", "30"}, {}, 0, 10, false, false},
        {0, kRatio, {386, 128}, 28, {}, {"2", "4", "6", "8", "10"}, {}, 0, 10, false, false},
        {0, kThreshold, {514, 128}, 30, {}, {"-40", "-30", "-20", "-10", "0"}, {}, 0, 10, false, false},
        {1, kMeter, {614, 132}, 14, {}, {"COMP", "+4", "+10"}, {}, 55, 8.5, false, false},
        {0, kAttack, {258, 250}, 26, {}, {}, {}, 0, 10, true, false},
        {0, kRelease, {386, 250}, 26, {}, {}, {}, 0, 10, true, false},
        {1, kTiming, {514, 252}, 17, {}, {"FIX", "MAN", "F+M"}, {}, 55, 8.5, false, false},
        {3, kAutoGain, {130, 250}, 1, {}, {}, 0.0f, 0, 0, false, false},
        {0, kMix, {836, 256}, 20, "PARALLEL", {}, {}, 0, 9, false, false},
        {0, kAnalog, {430, 388}, 24, {}, {}, {}, 0, 9, false, true},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // The size assertion above ends the test on a mismatch, which keeps pc.controls[i] in range.
    // Row order counts too, since row i is compared with control i.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        // The parameter id doubles as the index into kParams, so the table has to stay in id
        // order.
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE(def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        // MIX is the one row with its own caption, "PARALLEL"; the others must show the
        // parameter's name.
        EXPECT_EQ(c.label, r.caption.value_or(def.name));
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, r.doubleClick.value_or(def.defaultValue));
        // Buttons are left out because their row has no value labels. Continuous knobs are not
        // held to this either: GAIN prints five scale marks, which are not value strings.
        if (orv::ui::isStepped(c) && c.type != orv::ui::kButton) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        }
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_EQ(c.logTaper, r.logTaper);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.lockParam, -1); // nothing is shaded by the lock pair
        EXPECT_EQ(static_cast<bool>(c.formatter), c.type == orv::ui::kKnob);
    }

    // Pairs of parameter id and starting value. Vector equality compares order as well, so
    // reordering the meters fails here.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "lumivo");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xF2F4F8);
    EXPECT_EQ(t.accent, 0xFFD27A);
    EXPECT_EQ(t.pointer, 0xF6F6F6);
    EXPECT_EQ(t.buttonTop, 0x2E2F34);
    EXPECT_EQ(t.tick, 0xE6EAF2);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_TRUE(t.ledGlow);
}

// The read-outs at their edges: one decimal below 10 ms, milliseconds below 1 s.
TEST_F(LumivoPanelTest, ReadOutsAtTheirEdges) {
    auto view = makeView();
    // Finds the control by parameter id, so the cases don't depend on the panel's order. A missing
    // control yields a text that matches no case and fails the comparison instead of crashing.
    const auto readOut = [&](uint32_t param, float v) {
        for (const Control& c : view->controller()->controls)
            if (c.paramId == param) return c.formatter(v);
        return std::string("no control");
    };
    // ATTACK values are in milliseconds and RELEASE values in seconds: 0.999 reads "999 ms", while
    // 1 switches to "1.0 s".
    struct Case {
        uint32_t param;
        float value;
        const char* text;
    } const cases[] = {
        {kAttack, 0.5f, "0.5 ms"}, {kAttack, 9.94f, "9.9 ms"},    {kAttack, 10, "10 ms"},
        {kAttack, 300, "300 ms"},  {kRelease, 0.05f, "50 ms"},    {kRelease, 0.999f, "999 ms"},
        {kRelease, 1, "1.0 s"},    {kRelease, 10, "10.0 s"},      {kRatio, 3, "3.0 : 1"},
        {kGain, 9.5f, "+9.5 dB"},  {kThreshold, -20, "-20.0 dB"}, {kMix, 60, "60 %"},
        {kAnalog, 50, "50 %"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(readOut(k.param, k.value), k.text) << kParams[k.param].name << " " << k.value;
}

// The TUBE lamp glows at 0.55 at rest and is full from 5.4 dB of reduction on.
TEST_F(LumivoPanelTest, TubeLampFollowsTheReduction) {
    // The argument is the reduction as a negative dB value. From 0 to -5.4 dB the level climbs by
    // 0.45, from 0.55 to 1.
    EXPECT_DOUBLE_EQ(art::tubeLampLevel(0), 0.55);
    EXPECT_NEAR(art::tubeLampLevel(-5.4f), 1.0, 1e-6);
    EXPECT_GT(art::tubeLampLevel(-10), 1.0); // the lamp primitive holds it at 1
    auto view = makeView();
    PanelController& pc = *view->controller();
    // Checks that the lamp's label is drawn by the dynamic hook; the brightness is covered by the
    // level checks above.
    EXPECT_TRUE(has(texts(record([&] { pc.dynamicHook(pc); })), "TUBE"));
}

// Chrome subtitle and legend; the drawer caption and ANALOG only with the drawer open.
TEST_F(LumivoPanelTest, AnalogOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // ANALOG is the last control of the table, so its index is the size less one. A control added
    // after it would break this.
    const int analog = static_cast<int>(pc.controls.size()) - 1;
    // Each call records afresh, so the same lambda shows the panel before and after the drawer is
    // toggled. The chrome texts come from the static hook, the control captions from draw().
    auto staticTexts = [&] { return texts(record([&] { pc.staticHook(pc); })); };
    auto drawn = [&] { return texts(record([&] { pc.draw(); })); };
    auto closed = staticTexts();
    EXPECT_TRUE(has(closed, "OPTO TUBE COMPRESSOR"));
    EXPECT_TRUE(has(closed, "sidechain: optical cell"));
    EXPECT_FALSE(has(closed, "tube & transformer color"));
    // The same point is tried in both drawer states, and with the drawer closed it must not reach
    // ANALOG.
    EXPECT_NE(pc.hit({430, 388}), analog);
    EXPECT_FALSE(has(drawn(), "ANALOG"));

    pc.toggleDrawer();
    EXPECT_TRUE(has(staticTexts(), "tube & transformer color"));
    EXPECT_EQ(pc.hit({430, 388}), analog);
    EXPECT_TRUE(has(drawn(), "ANALOG"));
}
