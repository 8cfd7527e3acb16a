/*
 * Builds and paints the parts that the space effects' panels have in common, with colours,
 * captions and parameter ids passed in and positions and fonts fixed here in panel points. The
 * drawing functions paint as they are called, so order decides what covers what: the window frame
 * goes first, a panel's own display next, the glass last. The controls are not painted here but
 * appended to the caller's list, with the text functions as their read-outs. Nothing is remembered
 * between calls; the smoothed meter value lives with the caller.
 */
#include "plugins/space/SpacePanel/SpacePanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/EffectPanel.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Gradient.h>

#include <cmath>
#include <cstdio>
#include <iterator>

namespace orv::space_panel {

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
// Shared by the theme, the look, the title and its bracket, so a change here recolours them
// together.
constexpr int kInk = 0xEEE7D6;
constexpr CGPoint kPowerLamp{868, 280};

} // namespace

ui::Theme spaceTheme(const ThemeColours& colours) {
    // Starts from the common effect theme, so a field not assigned below keeps that theme's value.
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = colours.accent;
    t.led = colours.led;
    t.pointer = 0xF2EEE6;
    t.buttonTop = colours.buttonTop;
    t.buttonBottom = colours.buttonBottom;
    t.cellLabel = colours.cellLabel;
    t.tick = kInk;
    t.minorTicks = 1;
    t.pointerLine = false;
    t.ledGlow = false;
    return t;
}

ui::rack::Look spaceLook(const LookColours& colours) {
    return {
        .plateTop = colours.plateTop,
        .plateMid = colours.plateMid,
        .plateBottom = colours.plateBottom,
        .plateStrength = 0.6,
        .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
        .drawerTop = colours.drawerTop,
        .drawerMid = colours.drawerMid,
        .drawerBottom = colours.drawerBottom,
        .drawerStrength = 1.0,
        .ink = kInk,
        .inkDim = colours.inkDim,
        .rimAlpha = 0.16,
        .shadeAlpha = 0.32,
    };
}

void drawChrome(ui::PanelController& pc, const ui::rack::Look& look, const char* modCaption,
                const char* freezeCaption) {
    // The x positions 320, 500 and 680 match the centres of MOD, FREEZE and AUTO GAIN in
    // addSharedControls; move a caption and its control together.
    ui::rack::drawChrome(pc, look, {},
                         {{320, modCaption}, {500, freezeCaption}, {680, "output = input level"}},
                         ui::kEffectPanelHeight);
}

// The new controls go after those already in the list, and the insertion may reallocate it, so
// pointers or references into it must not be kept across this call. For LOW CUT and HIGH CUT,
// labels and taper values pair up by position ("1k" with 1000), so edit both lists together.
void addSharedControls(std::vector<ui::Control>& controls, std::span<const ParamDef> params,
                       const SharedControlIds& ids, int mixKnobColour) {
    using ui::Control;
    using ui::kButton;
    using ui::kKnob;
    const auto control = [params](Control c) { return ui::paramControl(params, std::move(c)); };
    // clang-format off
    const Control shared[] = {
        control({.type = kKnob, .paramId = ids.lowCut, .center = {368, 256}, .size = 22,
                 .valueLabels = {"20", "50", "100", "200", "400", "1k"}, .formatter = frequencyText,
                 .taper = {20, 50, 100, 200, 400, 1000}, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = ids.highCut, .center = {474, 256}, .size = 22,
                 .valueLabels = {"1k", "2k", "4k", "8k", "12k", "20k"}, .formatter = frequencyText,
                 .taper = {1000, 2000, 4000, 8000, 12000, 20000}, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = ids.width, .center = {592, 256}, .size = 22,
                 .valueLabels = {"0", "50", "100", "150"}, .formatter = ui::formatPercent,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = ids.output, .center = {712, 256}, .size = 22,
                 .valueLabels = {"-12", "-6", "0", "+6", "+12"}, .formatter = ui::formatSignedDb,
                 .bipolar = true, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = ids.mix, .center = {868, 196}, .size = 32,
                 .valueLabels = {"DRY", "25", "50", "75", "WET"}, .formatter = ui::formatPercent,
                 .knobColor = mixKnobColour, .labelSize = 9.5}),
        control({.type = kKnob, .paramId = ids.mod, .center = {320, 388}, .size = 22,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
        control({.type = kButton, .paramId = ids.freeze, .center = {500, 380}, .size = 0.8,
                 .inDrawer = true}),
        control({.type = kButton, .paramId = ids.autoGain, .center = {680, 380}, .size = 0.8,
                 .inDrawer = true}),
    };
    // clang-format on
    controls.insert(controls.end(), std::begin(shared), std::end(shared));
}

void drawWindowFrame(CGRect win, int bezelFrom, int bezelTo, int faceFrom, int faceTo) {
    // A negative inset enlarges: kWindow's 262 x 170 becomes 268 x 176. This fill also covers the
    // window's area, so it must come before the face, which leaves only the 3-point rim showing.
    ui::fillLinear(plat::BezierPath::roundedRect(CGRectInset(win, -3, -3), 9, 9),
                   plat::Gradient(ui::rgb(bezelFrom, 1), ui::rgb(bezelTo, 1)), -90);
    ui::fillLinear(plat::BezierPath::roundedRect(win, 7, 7),
                   plat::Gradient(ui::rgb(faceFrom, 1), ui::rgb(faceTo, 1)), -90);
}

// The highlight's height does not follow the window's, so `win` needs at least 40 points of height
// to contain it.
void drawWindowGlass(CGRect win) {
    ui::fillLinear(
        plat::BezierPath::rect(CGRectMake(win.origin.x, win.origin.y, win.size.width, 40)),
        plat::Gradient(plat::Color::white(0.06), plat::Color::white(0)), -90);
    ui::stroke(plat::BezierPath::roundedRect(win, 7, 7), plat::Color::black(0.8), 1);
}

void drawTitleBlock(const char* title, const char* line1, const char* line2, int dimInk) {
    // A dark line and a faint light one, a point apart, make the divider look engraved.
    ui::line({790, 66}, {790, 300}, 1, plat::Color::black(0.3));
    ui::line({791, 66}, {791, 300}, 1, plat::Color::white(0.07));
    ui::textFont(title, "Futura-Bold", {868, 84}, 22, ui::rgb(kInk, 1), 3);
    ui::textFont(line1, kDemiBold, {868, 106}, 6.5, ui::rgb(dimInk, 1), 1.8);
    ui::textFont(line2, kDemiBold, {868, 116}, 6.5, ui::rgb(dimInk, 1), 1.8);
    // The path stays open, so the stroke gives a base with two short upright ends. It spans 814 to
    // 922, centred on the 868 that the title, MIX and the lamp share.
    plat::BezierPath bracket;
    bracket.moveTo({814, 123});
    bracket.lineTo({814, 128});
    bracket.lineTo({922, 128});
    bracket.lineTo({922, 123});
    ui::stroke(bracket, ui::rgb(kInk, 0.7), 1);
}

void drawPower(const ui::PanelController& pc, int colour, int dimInk) {
    ui::drawJewel(kPowerLamp, pc.active ? 1.0 : 0.0, colour, {}, 8);
    ui::textFont("POWER", kDemiBold, {868, 300}, 6.5, ui::rgb(dimInk, 1), 2);
}

void drawAutoMakeup(const ui::PanelController& pc, uint32_t autoGain, uint32_t autoMakeup,
                    int colour) {
    // The switch's value is a float, so 0.5 and above counts as on.
    if (!pc.drawerOpen || pc.parameterValue(autoGain) < 0.5f) return;
    char text[32];
    // The plus flag keeps a sign on gains too: 3 gives "+3.0 dB" and 0 gives "+0.0 dB".
    std::snprintf(text, sizeof text, "%+.1f dB",
                  static_cast<double>(pc.parameterValue(autoMakeup)));
    ui::textFont(text, kDemiBold, {680, 422}, 8, ui::rgb(colour, 1), 1);
}

// From -72 toward -12 with `rising` 0.5, the first call gives -42 and the second -27. The factors
// belong between 0 and 1, as more than 1 overshoots the target, and the speed depends on how often
// this is called. A false result does not mean `shown` stood still: small steps are still stored,
// so slow movement goes on.
bool follow(float& shown, float target, float rising, float falling) {
    const float before = shown;
    shown += (target - shown) * (target > shown ? rising : falling);
    return std::fabs(shown - before) > 0.05f;
}

std::string timeText(float ms) {
    char text[32];
    // The unrounded value picks the unit: 1250 gives "1.25 s", while 999.6 still counts as
    // milliseconds and rounds to "1000 ms".
    if (ms >= 1000.0f)
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ms) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.0f ms", static_cast<double>(ms));
    return text;
}

std::string frequencyText(float hz) {
    char text[32];
    if (hz >= 1000.0f)
        std::snprintf(text, sizeof text, "%.1f kHz", static_cast<double>(hz) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.0f Hz", static_cast<double>(hz));
    return text;
}

} // namespace orv::space_panel
