// Pinchar's panel on a Pinchar unit registered in-process: the controls read back from the
// controller against the parameter table, the ATTACK and RELEASE read-outs, the ALL lamp and the
// drawer.
#include "plugins/compressors/Pinchar/PincharPanel.h"
#include "plugins/compressors/Pinchar/Pinchar.h"

#include "framework/ui/Lamps.h"
#include "framework/ui/Theme.h"
#include "support/EffectPanelTest.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::pinchar;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
namespace art = orv::pinchar_art;

namespace {

using PincharPanelTest =
    orvtest::EffectPanelTest<orv::Pinchar, ORV_Pinchar_VIEW, orv::pinchar::kIdentity>;

// One expected control. param doubles as the index into kParams, which supplies the label and
// range, so a row spells out only what the parameter table can't tell.
struct ControlRow {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    std::vector<std::string> valueLabels;
    // Compared with the control's defaultValue, which may differ from the parameter's own default.
    float doubleClick;
    int capColor;
    bool vertical, inDrawer;
    float sample; // a value and its read-out; empty: the control has none
    const char* readOut;
};

// Rows are matched to pc.controls by position, so the order of the table is part of what is
// checked; the drawer test below relies on the same order for its hit indices.
TEST_F(PincharPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const std::vector<std::string> steps = {"1", "2", "3", "4", "5", "6", "7"};
    // clang-format off
    const std::vector<ControlRow> rows = {
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {88, 196}, 1.2, {}, 0, -1, false, false, 0, ""},
        {0, kInput, {215, 190}, 50,
         {"-10", "-5", "0", "5", "10", "15", "20", "25", "30", "35", "40"}, 0, 0xFFB23F,
         false, false, 12, "+12.0 dB"},
        {0, kOutput, {385, 190}, 50,
         {"-20", "-16", "-12", "-8", "-4", "0", "4", "8", "12", "16", "20"}, 0, 0xFFB23F,
         false, false, -2.36f, "-2.4 dB"},
        {0, kAttack, {500, 128}, 19, steps, 3, -1, false, false, 1, "800 \u00B5s"},
        {0, kRelease, {500, 246}, 19, steps, 5, -1, false, false, 7, "50 ms"},
        {5, kRatio, {575, 168}, 1.05, {"4", "8", "12", "20", "ALL"}, 0, -1, true, false, 0, ""},
        {1, kMeter, {774, 282}, 14, {"GR", "+4", "+8"}, 0, -1, false, false, 0, ""},
        {0, kAnalog, {430, 388}, 24, {}, 50, -1, false, true, 42.6f, "43 %"},
        {0, kMix, {630, 388}, 24, {}, 100, -1, false, true, 42.6f, "43 %"},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // The size assertion above ends the test on a mismatch, so indexing pc.controls with a row
    // number stays in range here.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, def.name);
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, r.doubleClick);
        EXPECT_EQ(c.capColor, r.capColor);
        EXPECT_EQ(c.vertical, r.vertical);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.lockParam, -1) << "no control is lock-shaded";
        // A row with an empty readOut demands that no formatter is set, and any other row demands
        // one. A failed EXPECT doesn't stop the test, hence the separate check before the call.
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }
    // Pairs of parameter and starting value, compared in order. They equal the rest values the
    // unit reports after Initialize, with VU at the bottom of its scale, -20.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "pinchar");

    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xE8E4DA);
    EXPECT_EQ(t.accent, 0xFFB547);
    EXPECT_EQ(t.buttonTop, 0x2E2F34);
    EXPECT_EQ(t.buttonBottom, 0x0E0F11);
    EXPECT_EQ(t.cellLabel, 0xE8E4DA);
    EXPECT_EQ(t.tick, 0xCFCBC2);
    EXPECT_TRUE(t.valueGlow);
    EXPECT_FALSE(t.pointerLine);
}

// The read-outs show the engine's knob laws: ATTACK 800 µs to 20 µs, RELEASE 1.10 s to 50 ms,
// in seconds from where the time reaches one second (a knob position of about 1.185).
TEST(PincharPanelReadOut, AttackAndReleaseAtTheirEdges) {
    // The ends of the knob travel: 0.0008 s reads as 800 µs and 0.00002 s as 20 µs.
    EXPECT_EQ(art::formatAttack(1), "800 \u00B5s");
    EXPECT_EQ(art::formatAttack(7), "20 \u00B5s");
    EXPECT_EQ(art::formatRelease(1), "1.10 s");
    EXPECT_EQ(art::formatRelease(7), "50 ms");
    // t = 1 s where (v - 1) / 6 = ln(1.1) / ln(22).
    const double edge = 1 + 6 * std::log(1.1) / std::log(22.0);
    EXPECT_NEAR(edge, 1.185, 0.001);
    // Just before the edge the time is 1.1 / 22^((v - 1) / 6) = 1.0005 s, shown in seconds. Just
    // after it is 0.99949 s, shown as 999 ms. The offset of 0.001 is about half a millisecond,
    // enough to keep the second value from rounding up to 1000 ms.
    EXPECT_EQ(art::formatRelease(static_cast<float>(edge - 0.001)), "1.00 s");
    EXPECT_EQ(art::formatRelease(static_cast<float>(edge + 0.001)), "999 ms");
}

// The ALL lamp follows RATIO, set from the host or by a preset.
TEST_F(PincharPanelTest, AllLampFollowsRatio) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // Tells lit from dark without knowing the lit colours: an unlit lamp is recorded on its own
    // and compared with the last operations of the dynamic layer. Anything drawn after the lamp
    // would shift that window.
    const auto lampLit = [&] {
        const auto dark = record([] { orv::ui::drawLed({575, 290}, 0, 0xFF3A22, {}, 4.5); });
        const auto ops = record([&] { pc.dynamicHook(pc); });
        // The lamp is drawn last.
        const std::vector<plat::DrawOp> tail(ops.end() - static_cast<long>(dark.size()), ops.end());
        // Differing counts of gradient stops already mean lit, and returning here lets the next
        // loop index both stop lists alike.
        for (std::size_t i = 0; i < dark.size(); ++i)
            if (tail[i].color != dark[i].color || tail[i].stops.size() != dark[i].stops.size())
                return true;
        for (std::size_t i = 0; i < dark.size(); ++i)
            for (std::size_t s = 0; s < dark[i].stops.size(); ++s)
                if (tail[i].stops[s].color != dark[i].stops[s].color) return true;
        return false;
    };
    EXPECT_FALSE(lampLit());
    // RATIO positions round, so 3.6 selects ALL (4) while 3.4 below falls back to 20:1 (3). poll()
    // has to run before the lamp is read, as it brings the new value to the controller.
    setParameter(kRatio, 3.6f);
    pc.poll();
    EXPECT_TRUE(lampLit());
    setParameter(kRatio, 3.4f);
    pc.poll();
    EXPECT_FALSE(lampLit());
    // Preset numbers count from zero, so 2 is "Drum Smash", which sets RATIO to 4. The lamp is
    // dark at this point, so lighting up can only come from the preset.
    AUPreset drumSmash{2, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &drumSmash, sizeof drumSmash),
              noErr);
    pc.poll();
    EXPECT_TRUE(lampLit());
}

// ANALOG and MIX and their captions only with the drawer open.
TEST_F(PincharPanelTest, DrawerControlsAndCaptionsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // The static layer (chrome and captions) and the controls.
    const auto texts = [&] {
        std::vector<std::string> found;
        for (const plat::DrawOp& op : record([&] {
                 pc.staticHook(pc);
                 pc.draw();
             }))
            if (op.kind == plat::DrawOp::Kind::Text) found.push_back(op.text);
        return found;
    };
    // Whole strings are compared, so a caption that merely contains a word doesn't count.
    const auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    const char* words[] = {"ANALOG", "MIX", "FET & class-A output color",
                           "parallel blend with the dry signal"};
    // toggleDrawer() flips the state, so the test must start from a closed drawer.
    ASSERT_FALSE(pc.drawerOpen);
    const auto closed = texts();
    // A caption outside the drawer has to be found first; otherwise an empty recording would pass
    // the absence checks below.
    EXPECT_TRUE(has(closed, "FET PEAK LIMITER"));
    for (const char* w : words)
        EXPECT_FALSE(has(closed, w)) << w;
    // These points are the centres of ANALOG and MIX; a closed drawer must not leave them
    // clickable.
    EXPECT_EQ(pc.hit({430, 388}), -1);
    EXPECT_EQ(pc.hit({630, 388}), -1);

    pc.toggleDrawer();
    const auto open = texts();
    for (const char* w : words)
        EXPECT_TRUE(has(open, w)) << w;
    // hit() returns the zero-based position in pc.controls: ANALOG is the eighth control and MIX
    // the ninth.
    EXPECT_EQ(pc.hit({430, 388}), 7);
    EXPECT_EQ(pc.hit({630, 388}), 8);
}

} // namespace
