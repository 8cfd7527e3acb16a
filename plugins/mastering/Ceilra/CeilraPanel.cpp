/*
 * Builds and paints the limiter's panel. buildCeilraPanel hands the framework the control table,
 * the meters' resting values and the drawing hooks. drawStatic paints plates and lettering that
 * depend on no parameter, drawFace paints meters and read-outs from current values, and
 * drawOverlay dims a stage that is switched off and shows the automatic push. The hooks keep no
 * state between calls and read values through the PanelController. Artwork and controls use the
 * same literal coordinates, so moving a knob means moving the artwork around it too.
 */
#include "plugins/mastering/Ceilra/CeilraPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/mastering/common/CeilraParams.h"
#include "plugins/mastering/common/MasteringArt.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Gradient.h>

#include <cstdio>

namespace orv {

using ui::Control;
using namespace mastering_art;

namespace {

// The clean inks are for the blue plate and the density ink for the red one. The theme's silk is
// the density ink, so controls on the blue plate must pass kCleanInk as their silkColor.
constexpr int kCleanInk = 0xEAF1FA;
constexpr int kCleanDim = 0xA9BBD3;
constexpr int kDensityInk = 0xF3E8D8;
constexpr int kAmber = 0xFFB347;

const ui::rack::Look LOOK = darkLook(0x5C2329, 0x4B1C21, 0x3A1519, kDensityInk);

const LedPalette kLedPalette = {
    .bezelTop = 0xC9D3E0,
    .bezelMid = 0x6F7C8E,
    .bezelBottom = 0xB7C2D0,
    .wellTop = 0x0B1220,
    .wellBottom = 0x03060C,
    .over1 = 0xFF4A3D,
    .over4 = 0xFFB347,
    .over12 = 0xE8F6FF,
    .under12 = 0x5CCBFF,
    .glow = 0x9FDCFF,
    .glowAlpha = 0.18,
    .ink = kCleanDim,
};

// Formats one value; the format must consume exactly one double. snprintf cuts text longer than 31
// characters instead of running past the buffer.
std::string printed(const char* format, float value) {
    char s[32];
    std::snprintf(s, sizeof s, format, static_cast<double>(value));
    return s;
}

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> ceilraControls() {
    using namespace ceilra;
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // The radio rows carry no caption of their own.
    const auto uncaptioned = [&](Control c) {
        // The caption is cleared after paramControl has run, because a caption left out beforehand
        // would be filled in from the parameter table.
        Control made = control(std::move(c));
        made.label.clear();
        return made;
    };
    const auto multiplier = [](float v) { return printed("%.2f\u00D7", v); };
    const auto truePeak = [](float v) { return printed("%.1f dBTP", v); };
    // clang-format off
    return {
        uncaptioned({.type = kRadioRow, .paramId = kLink, .center = {120, 232}, .size = 1,
                     .valueLabels = {"STEREO", "DUAL"}, .spacing = 1.6}),
        uncaptioned({.type = kRadioRow, .paramId = kDensityMode, .center = {120, 270}, .size = 1,
                     .valueLabels = {"SLOW", "FAST"}, .spacing = 1.6}),
        control({.type = kKnob, .paramId = kThreshold, .center = {318, 156}, .size = 50,
                 .valueLabels = {"0", "-5", "-10", "-15", "-20", "-25", "-30"},
                 .formatter = ceilra_art::thresholdText,
                 .labelOffset = 66, .labelSize = 11, .knobStyle = ui::kKnobFluted}),
        control({.type = kKnob, .paramId = kDensityCeiling, .center = {430, 100}, .size = 20,
                 .label = "CEILING", .valueLabels = {"-12", "-6", "0"},
                 .formatter = ui::formatSignedDb, .capColor = kAmber, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kDensityRelease, .center = {430, 200}, .size = 20,
                 .label = "RELEASE", .valueLabels = {"\u00BD\u00D7", "1\u00D7", "2\u00D7"},
                 .formatter = multiplier, .capColor = kAmber, .labelSize = 8.5}),
        control({.type = kButton, .paramId = kDensityOn, .center = {430, 266}, .size = 0.75,
                 .label = "ON"}),
        control({.type = kKnob, .paramId = kPush, .center = {572, 156}, .size = 46,
                 .valueLabels = ui::scaleLabels(kParams[kPush], 3), .formatter = ui::formatSignedDb,
                 .labelOffset = 66, .labelSize = 11, .silkColor = kCleanInk,
                 .lockParam = kAuto}),
        control({.type = kKnob, .paramId = kCeiling, .center = {680, 156}, .size = 22,
                 .valueLabels = {"-3", "-2", "-1", "0"}, .formatter = truePeak,
                 .capColor = kAmber, .labelSize = 8.5, .silkColor = kCleanInk}),
        control({.type = kButton, .paramId = kCleanOn, .center = {680, 266}, .size = 0.75,
                 .label = "ON", .silkColor = kCleanInk}),
        control({.type = kKnob, .paramId = kDensityMix, .center = {390, 388}, .size = 22,
                 .formatter = ui::formatPercent, .capColor = kAmber, .inDrawer = true,
                 .labelSize = 9}),
        control({.type = kButton, .paramId = kAuto, .center = {570, 380}, .size = 0.85,
                 .inDrawer = true}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared dark theme and overrides only the colours set here; the remaining fields
// keep that theme's values.
ui::Theme ceilraTheme() {
    ui::Theme t = darkTheme();
    t.silk = kDensityInk;
    t.accent = kAmber;
    t.led = 0xFFB040;
    t.buttonTop = 0x3A1E22;
    t.buttonBottom = 0x150A0C;
    return t;
}

std::unique_ptr<ui::PanelController> buildCeilraPanel(AudioUnit au) {
    auto pc = ui::buildPanel(au, {
                                     .key = ceilra::kIdentity.panelKey,
                                     .meters = ui::meterRests(ceilra::kParams),
                                     .staticHook = ceilra_art::drawStatic,
                                     .dynamicHook = ceilra_art::drawFace,
                                     .controls = ceilraControls(),
                                     .locks = {},
                                 });
    // The overlay hook is not among the arguments given to buildPanel, so it is attached to the
    // finished controller before that is returned.
    pc->overlayHook = ceilra_art::drawOverlay;
    return pc;
}

namespace ceilra_art {

// Values under 0.05 get a fixed text because negating them would print "-0.0 dB". From 0.05 up the
// rounded figure is at least 0.1, so 0.05 gives "-0.1 dB" and 6 gives "-6.0 dB".
std::string thresholdText(float value) {
    return value < 0.05f ? "0.0 dB" : printed("%.1f dB", -value);
}

// Both conditions must hold for a live reading: exactly -60 still counts, -60.1 does not, and a
// NaN fails the comparison and is treated as inactive.
std::string lufsText(bool active, float lufs) {
    return readoutText(active && lufs >= -60.0f, lufs);
}

// Paints from back to front: the chrome goes first because the blue plate, the seam and the
// lettering all lie on top of it.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{390, "parallel density"}, {570, "PUSH sets itself to -14 LUFS"}},
                         ui::kEffectPanelHeight);

    // The clip outlines both stages together, x 13 to 947. The clean plate is a plain rectangle
    // from 480 to 947, so the clip rounds its right-hand corners while its left edge stays
    // straight for the seam.
    ui::clipped(plat::BezierPath::roundedRect(CGRectMake(13, 49, 934, 268), 15, 15), [] {
        const CGRect clean = CGRectMake(480, 49, 467, 268);
        ui::rack::brushedPlate(plat::BezierPath::rect(clean), clean, 0x2F5287, 0x24426F, 0x1A3156,
                               0x7A11C0DE, 0.9);
        // Four lines, each 2 wide and 1 apart, overlap into a shadow that fades downwards from the
        // plate's top edge.
        const double alphas[] = {0.18, 0.14, 0.10, 0.06};
        for (int i = 0; i < 4; ++i)
            ui::line({480, 49.0 + i}, {947, 49.0 + i}, 2, plat::Color::black(alphas[i]));
    });
    // The seam spans x 475 to 485, centred on the joint at 480, and is drawn after the plate to
    // cover its edge.
    ui::fillLinear(plat::BezierPath::rect(CGRectMake(475, 49, 10, 268)),
                   ui::rgbStops({{0x050506, 0}, {0x2A2C30, 0.45}, {0x0A0A0B, 1}}), 0);
    // Slotted screw heads on the seam, each 18 in from an end: 49 + 18 = 67 and 317 - 18 = 299.
    for (double y : {67.0, 299.0}) {
        ui::fillOval({480, y}, 3.4, ui::rgb(0xE2E5E9, 1), ui::rgb(0x6A6F76, 1), -90);
        ui::line({478, y}, {482, y}, 0.8, ui::rgb(0x2A2C30, 1));
    }

    ui::textFont("CEILRA", "Futura-Bold", {870, 84}, 23, ui::rgb(kCleanInk, 1), 3);
    ui::textFont("DENSITY & CLEAN", kDemiBold, {870, 106}, 6.5, ui::rgb(kCleanDim, 1), 1.6);
    ui::textFont("LIMITER", kDemiBold, {870, 116}, 6.5, ui::rgb(kCleanDim, 1), 1.6);
    titleBracket(814, 926, 128, kCleanInk);

    sectionBracket(26, 464, "DENSITY", kDensityInk);
    // The bracket's end follows the meter: 742 + 60 + 4 = 806, which leaves a gap of 8 before the
    // title bracket at 814. Widening kMeter closes that gap.
    sectionBracket(496, CGRectGetMaxX(kMeter) + 4, "CLEAN", kCleanInk);
    ui::textFont("OUTPUT", kDemiBold, {CGRectGetMidX(kMeter), CGRectGetMaxY(kMeter) + 10}, 7,
                 ui::rgb(kCleanDim, 1), 1.6);
}

// Takes its readings from the parameters that the unit's process call writes as meters, so this
// hook does no level arithmetic itself.
void drawFace(ui::PanelController& pc) {
    using namespace ceilra;
    ui::rack::drawHeaderDynamic(pc);

    ui::VUStyle style;
    style.casing = ui::kCasingShield;
    style.face = ui::kFaceAmber;
    style.grScale = true;
    style.title = "DENSITY";
    style.titleFont = "Futura-Bold";
    style.titleSize = 12;
    style.titleKern = 3;
    style.caption = "GAIN REDUCTION";
    style.boxed = false;
    ui::drawVU(kVU, pc.parameterValue(kDensityGr), style);

    // The order is output left and right, held peak left and right, then the CEILING setting,
    // which is a control and not a meter.
    drawLedMeter(kMeter,
                 {pc.parameterValue(kOutL), pc.parameterValue(kOutR), pc.parameterValue(kPeakL),
                  pc.parameterValue(kPeakR), pc.parameterValue(kCeiling)},
                 kLedPalette);

    // The lit and unlit colours are equal, so the digits keep one colour in either state. The text
    // centre is the window's middle: 818 + 52 = 870 and 178 + 17 = 195.
    drawReadout({.window = CGRectMake(818, 178, 104, 34),
                 .centre = {870, 195},
                 .size = 18,
                 .unlit = 0xFFC060,
                 .lit = 0xFFC060,
                 .glow = 0xFF9A2A,
                 .caption = "LUFS  \u00B7  SHORT TERM",
                 .captionAt = {870, 224},
                 .captionInk = kCleanDim},
                lufsText(pc.active, pc.parameterValue(kLufs)));
    powerLamp(pc, {870, 290}, 305, kCleanDim);
}

void drawOverlay(ui::PanelController& pc) {
    using namespace ceilra;
    // This veil ends at x 475, where the seam begins, so the seam stays undimmed.
    if (pc.parameterValue(kDensityOn) < 0.5f)
        ui::fill(plat::BezierPath::roundedRect(CGRectMake(13, 49, 462, 268), 15, 15),
                 plat::Color::black(0.38));
    // With the meter's right edge at 802 the width is 332, so the veil runs from x 485 to 817 and
    // stops short of the loudness window at 818.
    if (pc.parameterValue(kCleanOn) < 0.5f)
        ui::fill(plat::BezierPath::rect(CGRectMake(485, 49, CGRectGetMaxX(kMeter) + 10 - 480, 268)),
                 plat::Color::black(0.38));
    // With AUTO on, the badge under PUSH shows the push the engine reports, not the knob's own
    // value; 4 reads "AUTO +4.0 dB". It is drawn after the veils, so it stays bright when the
    // clean stage is off.
    if (pc.parameterValue(kAuto) >= 0.5f) {
        ui::fill(plat::BezierPath::roundedRect(CGRectMake(526, 218, 92, 15), 4, 4),
                 ui::rgb(0x0A1426, 0.85));
        ui::textFont(printed("AUTO %+.1f dB", pc.parameterValue(kPushApplied)), kDemiBold,
                     {572, 225.5}, 8.5, ui::rgb(kAmber, 1), 1);
    }
}

} // namespace ceilra_art

} // namespace orv
