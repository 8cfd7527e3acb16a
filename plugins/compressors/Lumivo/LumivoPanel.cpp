/*
 * Describes the look, controls and drawing of the Lumivo panel and hands them to the shared panel
 * builder. lumivoTheme() supplies the colours, lumivoControls() the control table, and
 * buildLumivoPanel() joins that table with the two drawing hooks. drawStatic() paints the parts
 * that do not change, while drawDynamic() reads the meter parameters back from the controller on
 * each call, so the panel itself stores no signal state. Positions are literal panel points, so
 * related items have to be moved together.
 */
#include "plugins/compressors/Lumivo/LumivoPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Lumivo/LumivoIdentity.h"
#include "plugins/compressors/Lumivo/LumivoParams.h"

namespace orv {

using ui::Control;

namespace {

// Rack colours as 0xRRGGBB, passed to drawChrome() by drawStatic(). The plate runs from a lighter
// blue at the top to a darker one at the bottom, and the bezel's greys go from light to dark and
// back.
const ui::rack::Look LOOK = {
    .plateTop = 0x2459A8,
    .plateMid = 0x1D4C93,
    .plateBottom = 0x173E7A,
    .plateStrength = 0.65,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4E5156, 0x74777C, 0xC4C7CB},
    .drawerTop = 0x1B4686,
    .drawerMid = 0x1F4C90,
    .drawerBottom = 0x183D74,
    .drawerStrength = 0.8,
    .ink = 0xF2F4F8,
    .inkDim = 0xB9C6DE,
    .rimAlpha = 0.22,
    .shadeAlpha = 0.26,
};

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> lumivoControls() {
    using namespace lumivo;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    // Binds the Lumivo parameter table, so a row gives only its layout and whatever should differ
    // from the table. The second argument overrides values for the control alone: AUTO GAIN passes
    // 0 there although its parameter defaults to 1.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kKnob, .paramId = kGain, .center = {258, 128}, .size = 30,
                 .valueLabels = ui::scaleLabels(kParams[kGain], 10),
                 .formatter = ui::formatSignedDb, .labelSize = 10}),
        control({.type = kKnob, .paramId = kRatio, .center = {386, 128}, .size = 28,
                 .valueLabels = ui::scaleLabels(kParams[kRatio], 2), .formatter = ui::formatRatio,
                 .labelSize = 10}),
        control({.type = kKnob, .paramId = kThreshold, .center = {514, 128}, .size = 30,
                 .valueLabels = ui::scaleLabels(kParams[kThreshold], 10),
                 .formatter = ui::formatDb, .labelSize = 10}),
        control({.type = kSteppedKnob, .paramId = kMeter, .center = {614, 132}, .size = 14,
                 .valueLabels = {"COMP", "+4", "+10"}, .sweep = 55, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kAttack, .center = {258, 250}, .size = 26,
                 .formatter = ui::formatMilliseconds, .logTaper = true, .labelSize = 10}),
        control({.type = kKnob, .paramId = kRelease, .center = {386, 250}, .size = 26,
                 .formatter = ui::formatSeconds, .logTaper = true, .labelSize = 10}),
        control({.type = kSteppedKnob, .paramId = kTiming, .center = {514, 252}, .size = 17,
                 .valueLabels = {"FIX", "MAN", "F+M"}, .sweep = 55, .labelSize = 8.5}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {130, 250}, .size = 1},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kMix, .center = {836, 256}, .size = 20,
                 .label = "PARALLEL", .formatter = ui::formatPercent, .labelSize = 9}),
        control({.type = kKnob, .paramId = kAnalog, .center = {430, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared effect theme and replaces selected fields; a field not set here follows
// the shared theme when that changes.
ui::Theme lumivoTheme() {
    ui::Theme t = ui::effectTheme();
    // Same value as LOOK.ink; change both to keep the theme's lettering and the rack's in one
    // colour.
    t.silk = 0xF2F4F8;
    t.accent = 0xFFD27A;
    t.led = 0xFF5A2A;
    t.pointer = 0xF6F6F6;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = 0xE8EAEE;
    t.tick = 0xE6EAF2;
    t.minorTicks = 4;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

// Ranges, meter rest values and controls all derive from lumivo::kParams, so a change to that
// table reaches the panel without edits here. The hooks are plain functions that get the
// controller as their argument.
std::unique_ptr<ui::PanelController> buildLumivoPanel(AudioUnit au) {
    // No control is shaded by the lock pair: the unit alone holds GAIN while AUTO GAIN is on.
    return ui::buildPanel(au, {
                                  .key = lumivo::kIdentity.panelKey,
                                  .meters = ui::meterRests(lumivo::kParams),
                                  .staticHook = lumivo_art::drawStatic,
                                  .dynamicHook = lumivo_art::drawDynamic,
                                  .controls = lumivoControls(),
                                  .locks = {},
                              });
}

namespace lumivo_art {

// The drawer caption's 430 is the x of the ANALOG knob's centre in lumivoControls(); move the two
// together or the caption no longer sits with its knob.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, "OPTO TUBE COMPRESSOR", {{430, "tube & transformer color"}},
                         ui::kEffectPanelHeight);
    // The legend repeats the value of LOOK.inkDim as a literal, so a new dim ink has to be entered
    // here as well.
    ui::textFont("sidechain: optical cell", "AvenirNext-Regular", {150, 90}, 7.5,
                 ui::rgb(0xB9C6DE, 1), 0.8);
}

// The needle and the lamp use separate readings: kVu follows the METER selection, whereas
// kGainReduction drives the lamp whatever METER shows.
void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    const ui::VUStyle style = ui::shieldStyle("LUMIVO", ui::kFaceAmber, false, "VU");
    ui::drawVU(kVURect, pc.parameterValue(lumivo::kVu), style);

    // The meter parameter is in dB and zero or negative, which is the sign tubeLampLevel()
    // expects.
    ui::drawLed(kLampCenter, tubeLampLevel(pc.parameterValue(lumivo::kGainReduction)), kLampColour,
                "TUBE", kLampRadius);
}

// Dividing by -12 turns deeper reduction into more light on top of the resting glow: -3 dB gives
// 0.25 + 0.55 = 0.8. The result is not clamped here, so -12 dB returns 1.55 and a caller needing
// 0..1 must limit it.
double tubeLampLevel(float grDb) {
    return static_cast<double>(grDb) / -12.0 + 0.55;
}

} // namespace lumivo_art

} // namespace orv
