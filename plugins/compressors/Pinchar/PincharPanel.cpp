#include "plugins/compressors/Pinchar/PincharPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Pinchar/PincharIdentity.h"
#include "plugins/compressors/Pinchar/PincharParams.h"

#include <cmath>
#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr int kInk = 0xE8E4DA;

const ui::rack::Look LOOK = {
    .plateTop = 0x232428,
    .plateMid = 0x18191C,
    .plateBottom = 0x0F1012,
    .plateStrength = 1.0,
    .bezel = {0xC9CCD1, 0x6A6D72, 0x2E3034, 0x4A4D52, 0x9A9DA2},
    .drawerTop = 0x2C2E32,
    .drawerMid = 0x26282C,
    .drawerBottom = 0x1F2124,
    .drawerStrength = 1.2,
    .ink = kInk,
    .inkDim = 0x9C988E,
    .rimAlpha = 0.1,
    .shadeAlpha = 0.35,
};

std::vector<Control> pincharControls() {
    using namespace pinchar;
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {88, 196}, .size = 1.2},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kInput, .center = {215, 190}, .size = 50,
                 .valueLabels = ui::scaleLabels(kParams[kInput], 5),
                 .formatter = ui::formatSignedDb, .capColor = 0xFFB23F, .labelSize = 12}),
        control({.type = kKnob, .paramId = kOutput, .center = {385, 190}, .size = 50,
                 .valueLabels = ui::scaleLabels(kParams[kOutput], 4),
                 .formatter = ui::formatSignedDb, .capColor = 0xFFB23F, .labelSize = 12}),
        control({.type = kKnob, .paramId = kAttack, .center = {500, 128}, .size = 19,
                 .valueLabels = ui::scaleLabels(kParams[kAttack], 1),
                 .formatter = pinchar_art::formatAttack, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kRelease, .center = {500, 246}, .size = 19,
                 .valueLabels = ui::scaleLabels(kParams[kRelease], 1),
                 .formatter = pinchar_art::formatRelease, .labelSize = 8.5}),
        control({.type = kRadioRow, .paramId = kRatio, .center = {575, 168}, .size = 1.05,
                 .valueLabels = {"4", "8", "12", "20", "ALL"}, .vertical = true}),
        control({.type = kSteppedKnob, .paramId = kMeter, .center = {774, 282}, .size = 14,
                 .valueLabels = {"GR", "+4", "+8"}, .sweep = 50, .labelOffset = 27,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kAnalog, .center = {430, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kMix, .center = {630, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

ui::Theme pincharTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = 0xFFB547;
    t.led = 0xFF5A2A;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = kInk;
    t.tick = 0xCFCBC2;
    t.minorTicks = 4;
    t.valueGlow = true;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildPincharPanel(AudioUnit au) {
    // No control is shaded by the AUTO GAIN / OUTPUT lock pair on this panel.
    return ui::buildPanel(au, {
                                  .key = pinchar::kIdentity.panelKey,
                                  .meters = ui::meterRests(pinchar::kParams),
                                  .staticHook = pinchar_art::drawStatic,
                                  .dynamicHook = pinchar_art::drawDynamic,
                                  .controls = pincharControls(),
                                  .locks = {},
                              });
}

namespace pinchar_art {

std::string formatAttack(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f \u00B5s",
                  1e6 * pinchar::attackSeconds(static_cast<double>(value)));
    return text;
}

std::string formatRelease(float value) {
    const double t = pinchar::releaseSeconds(static_cast<double>(value));
    char text[32];
    if (t < 1)
        std::snprintf(text, sizeof text, "%.0f ms", 1000 * t);
    else
        std::snprintf(text, sizeof text, "%.2f s", t);
    return text;
}

void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(
        pc, LOOK, "FET PEAK LIMITER",
        {{430, "FET & class-A output color"}, {630, "parallel blend with the dry signal"}},
        ui::kEffectPanelHeight);
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    // The VU scale in every METER position: at GR the needle rests at 0 dB and falls with the
    // reduction.
    const ui::VUStyle style = ui::shieldStyle("PINCHAR", ui::kFaceAmber, false, "VU");
    ui::drawVU(kVURect, pc.parameterValue(pinchar::kVu), style);
    const bool all = std::lround(pc.parameterValue(pinchar::kRatio)) == pinchar::kAllRow;
    ui::drawLed(kAllLamp, all ? 1 : 0, kAllLampColour, {}, kAllLampRadius);
}

} // namespace pinchar_art

} // namespace orv
