/*
 * Builds the limiter's panel from a control table, a colour theme and two drawing hooks.
 * buildGildmuPanel() hands these to the shared panel builder together with the parameter table's
 * meter rests and locks. The static hook paints chrome and lettering that depend on no parameter,
 * while the dynamic hook reads the current meter mode and needle value from the controller.
 * Sharing kParams with the audio unit keeps both sides on one set of parameter definitions.
 */
#include "plugins/compressors/Gildmu/GildmuPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/compressors/Gildmu/GildmuParams.h"

#include <AppKit/Font.h>

#include <cmath>
#include <string>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
// The plate's ink and the theme's silk repeat this value as literals, so changing the grey here
// alone recolours only the lettering drawn in this file.
constexpr int kGrey = 0xEDEDED;

// Used only by drawChrome(); pointer, button and LED colours are set separately in gildmuTheme(),
// so a restyle has to touch both.
const ui::rack::Look LOOK = {
    .plateTop = 0x202123,
    .plateMid = 0x18191B,
    .plateBottom = 0x111214,
    .plateStrength = 0.85,
    .bezel = {0xC9CCD1, 0x6A6D72, 0x2E3034, 0x4A4D52, 0x9A9DA2},
    .drawerTop = 0x26282B,
    .drawerMid = 0x222427,
    .drawerBottom = 0x1B1D20,
    .drawerStrength = 1.1,
    .ink = 0xEDEDED,
    .inkDim = 0x9C9C9C,
    .rimAlpha = 0.08,
    .shadeAlpha = 0.32,
};

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> gildmuControls() {
    using namespace gildmu;
    using gildmu_art::kRed;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSelector;
    // Each table entry passes through here to be completed from kParams. The second argument
    // carries exceptions to that table, and only AUTO GAIN supplies one.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kSelector, .paramId = kMeter, .center = {345, 140}, .size = 24,
                 .label = "METERING", .valueLabels = {"GR", "OUT"}, .sweep = 40,
                 .labelOffset = 34}),
        control({.type = kSelector, .paramId = kAgc, .center = {345, 262}, .size = 24,
                 .valueLabels = {"L/R", "LAT/VERT"}, .sweep = 45, .labelOffset = 34}),
        control({.type = kKnob, .paramId = kInputGain, .center = {480, 152}, .size = 40,
                 .valueLabels = ui::scaleLabels(kParams[kInputGain], 5),
                 .formatter = ui::formatSignedDb, .capColor = kRed, .labelSize = 10}),
        control({.type = kKnob, .paramId = kThreshold, .center = {632, 152}, .size = 40,
                 .valueLabels = ui::scaleLabels(kParams[kThreshold], 8), .formatter = ui::formatDb,
                 .capColor = kRed, .labelSize = 10}),
        control({.type = kKnob, .paramId = kOutput, .center = {480, 264}, .size = 22,
                 .formatter = ui::formatSignedDb, .capColor = kRed, .labelSize = 9.5}),
        control({.type = kKnob, .paramId = kDryWet, .center = {632, 264}, .size = 22,
                 .formatter = ui::formatPercent, .capColor = kRed, .labelSize = 9.5}),
        control({.type = kSelector, .paramId = kTimeConstant, .center = {786, 140}, .size = 26,
                 .valueLabels = {"1", "2", "3", "4", "5", "6"}, .sweep = 75, .labelOffset = 36}),
        control({.type = kSelector, .paramId = kAgcFilter, .center = {786, 262}, .size = 24,
                 .valueLabels = {"OFF", "90", "180", "MID"}, .sweep = 70, .labelOffset = 34}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {100, 276}, .size = 0.85},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kAnalog, .center = {480, 388}, .size = 24,
                 .formatter = ui::formatPercent, .capColor = kRed, .inDrawer = true,
                 .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared effect theme and overrides selected fields, so a field not assigned here
// follows later changes to the shared theme.
ui::Theme gildmuTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = 0xEDEDED;
    t.accent = 0xFF6A5A;
    t.led = 0xFF5A2A;
    t.pointer = 0xF6F6F6;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = 0xE8EAEE;
    t.tick = 0xE2E2E2;
    t.minorTicks = 4;
    t.pointerLine = true;
    t.ledGlow = true;
    return t;
}

// The locks come from the same gildmu::kLock that the audio unit's constructor receives, so panel
// and unit work from one definition.
std::unique_ptr<ui::PanelController> buildGildmuPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = gildmu::kIdentity.panelKey,
                                  .meters = ui::meterRests(gildmu::kParams),
                                  .staticHook = gildmu_art::drawStatic,
                                  .dynamicHook = gildmu_art::drawDynamic,
                                  .controls = gildmuControls(),
                                  .locks = ui::controlLocks(gildmu::kLock),
                              });
}

namespace gildmu_art {

void drawStatic(ui::PanelController& pc) {
    // The chrome goes first because the lettering that follows is painted over it.
    ui::rack::drawChrome(pc, LOOK, {}, {{480, "tube & transformer color"}}, ui::kEffectPanelHeight);
    // A missing script font falls back to the system font.
    ui::textFont("Gildmu", "SnellRoundhand-Black", {545, 68}, 25, ui::rgb(kRed, 1), 0.5);
    ui::textFont("VARIABLE-MU LIMITER", kDemiBold, {410, 70}, 7, ui::rgb(0x9C9C9C, 1), 1.8);
    ui::textFont("MODEL 670", kDemiBold, {675, 70}, 8.5, ui::rgb(kGrey, 1), 2);
    // What the two channel meters show in each AGC mode.
    twoTone("LEFT-", "LAT", {345, 205});
    // Both lines are centred on x = 345, the column of the METERING and AGC selectors, and fit
    // between their centres at y = 140 and y = 262.
    twoTone("RIGHT-", "VERT", {345, 216});
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    // Parameter values are floating point, so the mode is rounded: 0.999 gives 1, where a plain
    // cast would give 0 and label an output reading as gain reduction.
    const int meter = static_cast<int>(std::lround(pc.parameterValue(gildmu::kMeter)));
    ui::drawVU(kVURect, pc.parameterValue(gildmu::kVu), meterStyle(meter));
    ui::drawLed(kPowerLamp, kPowerLevel, 0xFF3A22, "POWER", 6);
}

// Draws two strings as one centred line, grey then red. Positions come from the measured text, so
// the line stays centred even when the system font stands in for the named one.
void twoTone(std::string_view first, std::string_view second, CGPoint point) {
    const plat::Font font = plat::Font::namedOrSystem(kDemiBold, 7.5);
    const plat::AttributedString a(std::string(first), font, ui::rgb(kGrey, 1), 1.2);
    const plat::AttributedString b(std::string(second), font, ui::rgb(kRed, 1), 1.2);
    const CGSize sa = a.size();
    // With widths of 40 and 20 around x = 345, the pair starts at 315, the second string at 355,
    // and the line ends at 375. Both strings share a font, so the first one's height serves for
    // the vertical centring of both.
    const double x = point.x - (sa.width + b.size().width) / 2;
    const double y = point.y - sa.height / 2;
    a.drawAtPoint({x, y});
    b.drawAtPoint({x + sa.width, y});
}

// Mode 0 selects the gain-reduction face and any other value the VU face. Gildmu::process() makes
// the same split when it picks the lower or higher needle for kVu, so the two tests must change
// together.
ui::VUStyle meterStyle(int meter) {
    return ui::shieldStyle("GILDMU", ui::kFaceAmber, meter == 0,
                           meter == 0 ? "GAIN REDUCTION" : "VU");
}

} // namespace gildmu_art

} // namespace orv
