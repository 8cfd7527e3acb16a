#include "plugins/compressors/Rmsly/RmslyPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Rmsly/RmslyIdentity.h"
#include "plugins/compressors/Rmsly/RmslyParams.h"

#include <AppKit/Gradient.h>

#include <cmath>
#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0xEDEEF0;
constexpr int kInkDim = 0xA3A6AB;
constexpr int kSilver = 0xC9CBCF;

const ui::rack::Look LOOK = {
    .plateTop = 0x232427,
    .plateMid = 0x1B1C1E,
    .plateBottom = 0x131416,
    .plateStrength = 0.6,
    .bezel = {0xC9CCD1, 0x6A6D72, 0x2E3034, 0x4A4D52, 0x9A9DA2},
    .drawerTop = 0x2A2C30,
    .drawerMid = 0x25272A,
    .drawerBottom = 0x1E2023,
    .drawerStrength = 1.1,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.08,
    .shadeAlpha = 0.3,
};

// The panel table; ranges, captions and defaults come from the parameter table. The three big
// knobs carry no caption of their own: the static layer prints theirs above them.
std::vector<Control> rmslyControls() {
    using namespace rmsly;
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    const auto uncaptioned = [&control](Control c) {
        c = control(std::move(c));
        c.label.clear();
        return c;
    };
    // clang-format off
    return {
        uncaptioned({.type = kKnob, .paramId = kThreshold, .center = {175, 170}, .size = 38,
                     .valueLabels = ui::scaleLabels(kParams[kThreshold], 10),
                     .formatter = ui::formatDb, .knobColor2 = kSilver, .labelSize = 11}),
        uncaptioned({.type = kKnob, .paramId = kCompression, .center = {352, 170}, .size = 42,
                     .valueLabels = {"1", "1.5", "2", "3", "4", "6", "10", "20", "\u221E"},
                     .formatter = rmsly_art::formatCompression, .knobColor2 = kSilver,
                     .taper = {1, 1.5f, 2, 3, 4, 6, 10, 20, 60}, .labelSize = 11}),
        uncaptioned({.type = kKnob, .paramId = kOutputGain, .center = {528, 170}, .size = 38,
                     .valueLabels = ui::scaleLabels(kParams[kOutputGain], 10),
                     .formatter = ui::formatSignedDb, .knobColor2 = kSilver, .labelSize = 11}),
        control({.type = kButton, .paramId = kOverEasy, .center = {175, 266}, .size = 0.8}),
        control({.type = kRadioRow, .paramId = kMeter, .center = {440, 266}, .size = 1.2,
                 .valueLabels = {"GAIN", "OUT", "IN"}}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {700, 272}, .size = 0.8},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kMix, .center = {830, 260}, .size = 14,
                 .formatter = ui::formatPercent, .knobColor2 = kSilver, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kAnalog, .center = {480, 388}, .size = 24,
                 .formatter = ui::formatPercent, .knobColor2 = kSilver, .inDrawer = true,
                 .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

ui::Theme rmslyTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = 0xFFC46B;
    t.led = 0xFF5A2A;
    t.pointer = 0x1A1A1A;
    t.buttonTop = 0x3A3C41;
    t.buttonBottom = 0x141518;
    t.cellLabel = 0xE8EAEE;
    t.tick = 0xE4E5E8;
    t.minorTicks = 4;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildRmslyPanel(AudioUnit au) {
    // No control is shaded by the AUTO GAIN / OUTPUT GAIN lock pair on this panel.
    return ui::buildPanel(au, {
                                  .key = rmsly::kIdentity.panelKey,
                                  .meters = ui::meterRests(rmsly::kParams),
                                  .staticHook = rmsly_art::drawStatic,
                                  .dynamicHook = rmsly_art::drawDynamic,
                                  .controls = rmslyControls(),
                                  .locks = {},
                              });
}

namespace rmsly_art {

std::string formatCompression(float value) {
    if (value >= rmsly::kLimitingFrom) return "\u221E : 1";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f : 1", static_cast<double>(value));
    return text;
}

void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {}, {{480, "VCA & op-amp color"}}, ui::kEffectPanelHeight);

    const CGRect F = CGRectInset(CGRectMake(8, 44, 944, 278), 5, 5);
    ui::clipped(plat::BezierPath::roundedRect(F, 15, 15), [&] {
        silverTrim(CGRectMake(F.origin.x, F.origin.y, F.size.width, 11));
        silverTrim(CGRectMake(F.origin.x, F.origin.y + F.size.height - 11, F.size.width, 11));
        woodCheek(CGRectMake(F.origin.x, F.origin.y, 32, F.size.height), kLeftCheekSeed);
        woodCheek(CGRectMake(F.origin.x + F.size.width - 32, F.origin.y, 32, F.size.height),
                  kRightCheekSeed);
    });

    const plat::Color ink = ui::rgb(kInk, 1);
    ui::textFont("THRESHOLD", kDemiBold, {175, 76}, 11, ink, 2.5);
    ui::textFont("COMPRESSION", kDemiBold, {352, 76}, 11, ink, 2.5);
    ui::textFont("OUTPUT GAIN", kDemiBold, {528, 76}, 11, ink, 2.5);
    ui::textFont("BELOW", kDemiBold, {108, 96}, 7.5, ui::rgb(kInkDim, 1), 1.5);
    ui::textFont("ABOVE", kDemiBold, {244, 96}, 7.5, ui::rgb(kInkDim, 1), 1.5);
    ui::textFont("COMPRESSOR / LIMITER", kDemiBold, {764, 231}, 8.5, ink, 2.5);
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    const bool gainMode = std::lround(pc.parameterValue(rmsly::kMeter)) == 0;
    const ui::VUStyle style =
        ui::shieldStyle("RMSLY", ui::kFaceAmber, gainMode, gainMode ? "GAIN REDUCTION" : "VU");
    ui::drawVU(kVURect, pc.parameterValue(rmsly::kVu), style);

    const bool above = pc.parameterValue(rmsly::kAboveThreshold) > 0;
    ui::drawLed(kBelowLamp, above ? 0 : 1, kBelowColour, {}, kLampRadius);
    ui::drawLed(kAboveLamp, above ? 1 : 0, kAboveColour, {}, kLampRadius);
}

void silverTrim(CGRect r) {
    ui::fillLinear(plat::BezierPath::rect(r),
                   ui::rgbStops({{0xF0F1F3, 0}, {0xB9BCC0, 0.35}, {0xE2E4E7, 0.55}, {0x8E9196, 1}}),
                   -90);
    const double x0 = r.origin.x, x1 = r.origin.x + r.size.width;
    const double bottom = r.origin.y + r.size.height - 0.5, top = r.origin.y + 0.5;
    ui::line({x0, bottom}, {x1, bottom}, 1, plat::Color::black(0.6));
    ui::line({x0, top}, {x1, top}, 1, plat::Color::white(0.6));
}

void woodCheek(CGRect r, uint32_t seed) {
    ui::fillLinear(plat::BezierPath::rect(r),
                   ui::rgbStops({{0x8C5A33, 0}, {0x744624, 0.5}, {0x5E3719, 1}}), -90);
    ui::clipped(plat::BezierPath::rect(r), [&] {
        uint32_t s = seed;
        for (int k = 0; k < 26; ++k) {
            const uint32_t t = s ^ (s << 13);
            const uint32_t u = t ^ (t >> 17);
            const uint32_t w = u ^ (u << 5);
            const double A = static_cast<double>((w >> 10) % 30) / 10 + 1;
            const double B = static_cast<double>((w >> 16) % 20) / 1000 + 0.02;
            const double C = static_cast<double>((w >> 4) % 628) / 100;
            const double X = r.origin.x + static_cast<double>(w % 1000) / 1000 * r.size.width;
            plat::BezierPath grain;
            for (int j = 0;; ++j) {
                const double y = r.origin.y + 3.0 * j;
                if (y > r.origin.y + r.size.height) break;
                const CGPoint p{X + A * std::sin(y * B + C), y};
                if (j == 0)
                    grain.moveTo(p);
                else
                    grain.lineTo(p);
            }
            const bool dark = (u & 1u) != 0;
            ui::stroke(grain, dark ? ui::rgb(0x3A2010, 0.35) : ui::rgb(0xB07A4A, 0.18),
                       static_cast<double>(w % 3) * 0.4 + 0.6);
            s = w;
        }
    });
    ui::fillLinear(plat::BezierPath::rect(r),
                   plat::Gradient(plat::Color::white(0.1), plat::Color::black(0.25)), 0);
}

} // namespace rmsly_art

} // namespace orv
