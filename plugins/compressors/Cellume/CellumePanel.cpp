/*
 * Describes the leveler's panel as data and supplies its two drawing hooks. A control table adds
 * positions and looks to the facts in the parameter table, and the builder passes it to the
 * framework with the meter rests, the hooks and the lock pair. The hooks split the drawing: fixed
 * artwork in one, and in the other whatever follows the meter parameters, which the audio unit
 * publishes after each render.
 */
#include "plugins/compressors/Cellume/CellumePanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Cellume/CellumeIdentity.h"
#include "plugins/compressors/Cellume/CellumeParams.h"

#include <cstdio>

namespace orv {

using ui::Control;

namespace {

// Shared by the chrome, the theme's silk and ticks, and the MODE legend, so that all the dark
// lettering changes together.
constexpr int kInk = 0x26272A;

const ui::rack::Look LOOK = {
    .plateTop = 0xE9EBED,
    .plateMid = 0xD6D9DC,
    .plateBottom = 0xC2C5C8,
    .plateStrength = 0.75,
    .bezel = {0xE6E8EB, 0x8E9196, 0x5A5D62, 0x7C7F84, 0xC4C7CB},
    .drawerTop = 0xB4B7BA,
    .drawerMid = 0xBFC2C5,
    .drawerBottom = 0xAEB1B4,
    .drawerStrength = 0.9,
    .ink = kInk,
    .inkDim = 0x5A5C61,
    .rimAlpha = 0.55,
    .shadeAlpha = 0.1,
};

// PEAK REDUCTION's read-out: the bare number.
std::string formatPlain(float value) {
    // The format rounds to a whole number, so 39.6 reads "40"; snprintf cuts longer text to the
    // buffer instead of overrunning it.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

// The panel table; ranges, captions and defaults come from the parameter table.
std::vector<Control> cellumeControls() {
    using namespace cellume;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    using ui::kToggle;
    // Joins each hand-placed control to its parameter's facts in the table. The second argument
    // carries values of the control's own that replace the table's; only AUTO GAIN passes one, 0
    // where the table's default is 1.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kKnob, .paramId = kGain, .center = {345, 196}, .size = 54,
                 .valueLabels = ui::scaleLabels(kParams[kGain], 5),
                 .formatter = ui::formatSignedDb, .capColor = 0xFFB23F, .labelSize = 12}),
        control({.type = kKnob, .paramId = kPeakReduction, .center = {775, 196}, .size = 54,
                 .valueLabels = ui::scaleLabels(kParams[kPeakReduction], 10),
                 .formatter = formatPlain, .capColor = 0xFF3B2A, .labelSize = 12}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {150, 188}, .size = 1.3},
                {.defaultValue = 0}),
        control({.type = kSteppedKnob, .paramId = kMeter, .center = {560, 282}, .size = 14,
                 .valueLabels = {"GR", "+4", "+10"}, .sweep = 50, .labelOffset = 27,
                 .labelSize = 8.5}),
        control({.type = kToggle, .paramId = kLimit, .center = {878, 168}, .size = 1.15,
                 .valueLabels = {"COMPRESS", "LIMIT"}}),
        control({.type = kKnob, .paramId = kHfEmphasis, .center = {330, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kAnalog, .center = {530, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kMix, .center = {730, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared effect theme and overrides only the fields set here, so a change to the
// shared theme still reaches the others.
ui::Theme cellumeTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = 0xD2651A;
    t.led = 0xFF5A2A;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x3A3B40;
    t.buttonBottom = 0x111214;
    t.cellLabel = 0xEDEDED;
    t.tick = kInk;
    t.minorTicks = 4;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

// Takes the meter rests and the lock pair from the same definitions the audio unit uses, so panel
// and unit agree on which control AUTO GAIN locks.
std::unique_ptr<ui::PanelController> buildCellumePanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = cellume::kIdentity.panelKey,
                                  .meters = ui::meterRests(cellume::kParams),
                                  .staticHook = cellume_art::drawStatic,
                                  .dynamicHook = cellume_art::drawDynamic,
                                  .controls = cellumeControls(),
                                  .locks = ui::controlLocks(cellume::kLock),
                              });
}

namespace cellume_art {

// The caption positions 330, 530 and 730 repeat the x centres of the HF EMPHASIS, ANALOG and MIX
// knobs in the control table; move a knob and its caption must move too.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, "OPTICAL LEVELING AMPLIFIER",
                         {{330, "tames sibilance in the detector"},
                          {530, "tube & transformer color"},
                          {730, "parallel blend with the dry signal"}},
                         ui::kEffectPanelHeight);
    // Centred on x 878, the column of the COMPRESS / LIMIT toggle and the CELL lamp.
    ui::textFont("MODE", "AvenirNext-DemiBold", {878, 104}, 8.5, ui::rgb(kInk, 1), 2.5);
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    // The VU scale in every METER mode: in GR mode the needle rests at 0 dB and falls with the
    // reduction.
    const ui::VUStyle style = ui::shieldStyle("CELLUME", ui::kFaceAmber, false, "VU");
    // The window spans x 428 to 692, so its centre, 560, is also that of the METER selector below
    // it.
    ui::drawVU(kVURect, pc.parameterValue(cellume::kVu), style);
    // The lamp follows the GAIN REDUCTION meter, not the VU needle, so it still shows the cell
    // working when METER is set to an output mode.
    ui::drawLed(kLampCenter, ui::reductionLampLevel(pc.parameterValue(cellume::kGainReduction)),
                kLampColour, "CELL", kLampRadius);
}

} // namespace cellume_art

} // namespace orv
