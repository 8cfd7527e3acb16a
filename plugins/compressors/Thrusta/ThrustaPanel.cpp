#include "plugins/compressors/Thrusta/ThrustaPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Thrusta/Thrusta.h"

#include <AppKit/Gradient.h>

#include <algorithm>
#include <cmath>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";

const ui::rack::Look LOOK = {
    .plateTop = 0x35373B,
    .plateMid = 0x2B2D30,
    .plateBottom = 0x232528,
    .plateStrength = 0.9,
    .bezel = {0xC9CCD1, 0x6A6D72, 0x2E3034, 0x4A4D52, 0x9A9DA2},
    .drawerTop = 0x2C2E32,
    .drawerMid = 0x26282C,
    .drawerBottom = 0x1F2124,
    .drawerStrength = 1.2,
    .ink = 0xEDEFF2,
    .inkDim = 0x9EA3A9,
    .rimAlpha = 0.1,
    .shadeAlpha = 0.32,
};

// The blue section at the right of the face plate.
constexpr CGRect kBlueSection{{712, 49}, {235, 268}};
constexpr uint32_t kBlueSeed = 0x7F4A7C15;

std::vector<Control> thrustaControls() {
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    using ui::makeControl;
    std::vector<Control> c;

    c.push_back(makeControl(kKnob, Thrusta::kThreshold, {372, 134}, 36, "THRESHOLD",
                            ui::scaleLabels(-40, 0, 8), -40, 0, -16));
    c.back().formatter = ui::formatDb;
    c.back().labelSize = 10;
    c.back().capColor = 0xFF3B2A;

    c.push_back(makeControl(kSteppedKnob, Thrusta::kAttack, {470, 130}, 19, "ATTACK ms",
                            {".03", ".1", ".3", "1", "3", "10", "30"}, 0, 6, 5));
    c.back().sweep = 125;
    c.back().labelSize = 9;

    c.push_back(makeControl(kSteppedKnob, Thrusta::kRatio, {558, 130}, 19, "RATIO",
                            {"1.5", "2", "3", "4", "6", "10", "\u221E"}, 0, 6, 3));
    c.back().sweep = 125;
    c.back().labelSize = 9;

    c.push_back(makeControl(kSteppedKnob, Thrusta::kRelease, {646, 130}, 19, "RELEASE s",
                            {".05", ".1", ".2", ".5", "1", "2"}, 0, 5, 2));
    c.back().sweep = 120;
    c.back().labelSize = 9;

    c.push_back(makeControl(kRadioRow, Thrusta::kKnee, {392, 268}, 0.95, "KNEE",
                            {"HARD", "MED", "SOFT"}, 0, 2, 1));
    c.push_back(makeControl(kRadioRow, Thrusta::kThrust, {528, 268}, 0.95, "THRUST",
                            {"NORM", "MED", "LOUD"}, 0, 2, 1));
    c.push_back(
        makeControl(kRadioRow, Thrusta::kType, {648, 268}, 0.95, "TYPE", {"NEW", "OLD"}, 0, 1, 0));

    c.push_back(makeControl(kSteppedKnob, Thrusta::kMeter, {162, 282}, 14, "METER",
                            {"GR", "+4", "+10"}, 0, 2, 0));
    c.back().sweep = 50;
    c.back().labelOffset = 27;
    c.back().labelSize = 8.5;

    c.push_back(makeControl(kKnob, Thrusta::kOutput, {830, 168}, 46, "OUTPUT",
                            ui::scaleLabels(-24, 24, 8), -24, 24, 0));
    c.back().formatter = ui::formatSignedDb;
    c.back().labelSize = 12;
    c.back().knobColor2 = 0xC8281E;

    c.push_back(
        makeControl(kButton, Thrusta::kAutoGain, {778, 268}, 0.85, "AUTO GAIN", {}, 0, 1, 0));

    c.push_back(makeControl(kKnob, Thrusta::kAnalog, {886, 264}, 15, "ANALOG", {}, 0, 100, 50));
    c.back().formatter = ui::formatPercent;
    c.back().labelSize = 8.5;

    c.push_back(makeControl(kKnob, Thrusta::kLink, {430, 388}, 24, "L/R LINK", {}, 0, 100, 100));
    c.back().inDrawer = true;
    c.back().labelSize = 9;
    c.back().formatter = ui::formatPercent;

    c.push_back(makeControl(kKnob, Thrusta::kMix, {630, 388}, 24, "MIX", {}, 0, 100, 100));
    c.back().inDrawer = true;
    c.back().labelSize = 9;
    c.back().formatter = ui::formatPercent;
    return c;
}

} // namespace

ui::Theme thrustaTheme() {
    ui::Theme t;
    t.silk = 0xEDEFF2;
    t.accent = 0x6FB6FF;
    t.led = 0xFF5A2A;
    t.knobTop = 0x34343A;
    t.knobBottom = 0x060606;
    t.capTop = 0x48484E;
    t.capBottom = 0x111114;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x3A3C41;
    t.buttonBottom = 0x141518;
    t.cellLabel = 0xE8EAEE;
    t.knobStyle = 5;
    t.fontName = "AvenirNext-Medium";
    t.boldFontName = "AvenirNext-DemiBold";
    t.tick = 0xD8DCE0;
    t.minorTicks = 4;
    t.buttonStyle = 1;
    t.valueGlow = false;
    t.pointerLine = false;
    t.tickDots = false;
    t.arcColor = -1;
    t.arcFromKnob = false;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildThrustaPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = "thrusta",
                                  .meters = {{Thrusta::kVu, -20.0f},
                                             {Thrusta::kGainReduction, 0.0f},
                                             {Thrusta::kAutoMakeup, 0.0f}},
                                  .staticHook = thrusta_art::drawStatic,
                                  .dynamicHook = thrusta_art::drawDynamic,
                                  .controls = thrustaControls(),
                                  .locks = {{Thrusta::kOutput, Thrusta::kAutoGain}},
                              });
}

namespace thrusta_art {

void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{430, "stereo link: 0 % independent \u2026 100 % linked"},
                          {630, "parallel blend with the dry signal"}},
                         ui::kEffectPanelHeight);

    const CGRect face = CGRectInset(CGRectMake(8, 44, 944, 278), 5, 5);
    ui::clipped(plat::BezierPath::roundedRect(face, 15, 15), [] {
        ui::rack::brushedPlate(plat::BezierPath::rect(kBlueSection), kBlueSection, 0x2A62B8,
                               0x1F4E97, 0x173C78, kBlueSeed, 0.8);
        // Shade along the section's left edge, darkest at the edge.
        ui::fillLinear(plat::BezierPath::rect(CGRectMake(712, 49, 10, 268)),
                       plat::Gradient(plat::Color::black(0.55), plat::Color::black(0)), 0);
        ui::line({711.5, 49}, {711.5, 317}, 1, plat::Color::black(0.8));
    });

    ui::textFont("PUNCH BUS COMPRESSOR", kDemiBold, {830, 70}, 7.5, ui::rgb(0xDCE8FF, 1), 2);
    groupBox(CGRectMake(312, 52, 388, 162), "COMPRESSOR");
    groupBox(CGRectMake(312, 222, 388, 90), "TONE");
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    ui::VUStyle style;
    style.casing = 4;
    style.face = 3;
    style.grScale = false;
    style.title = "THRUSTA";
    style.titleFont = "Futura-Bold";
    style.titleSize = 15;
    style.titleKern = 3;
    style.caption = "VU";
    style.boxed = false;
    style.needle = -1;
    style.needleBase = -1;
    ui::drawVU(kVURect, pc.parameterValue(Thrusta::kVu), style);

    ui::drawLed(kLampCenter, reductionLampLevel(pc.parameterValue(Thrusta::kGainReduction)),
                kLampColour, {}, kLampRadius);
}

void groupBox(CGRect r, std::string_view title) {
    ui::stroke(plat::BezierPath::roundedRect(r, 10, 10), plat::Color::black(0.45), 1.2);
    ui::stroke(plat::BezierPath::roundedRect(CGRectOffset(r, 0, 1), 10, 10),
               plat::Color::white(0.1), 0.6);
    ui::textFont(title, kDemiBold, {CGRectGetMidX(r), r.origin.y + 12}, 9.5, ui::rgb(0xEDEFF2, 1),
                 3);
}

double reductionLampLevel(float grDb) {
    const double level = -0.125 * static_cast<double>(grDb);
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

} // namespace thrusta_art

} // namespace orv
