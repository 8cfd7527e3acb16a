/*
 * Lays out the controls of the tube panel from the shared parameter table and paints its artwork.
 * glimraControls places the knobs and the button, and buildGlimraPanel hands them to the UI
 * framework together with the meters' rest values, the lock pair and two drawing hooks. drawStatic
 * paints what no parameter changes; drawFace paints over it from the controller's current values.
 * The artwork and the controls share one coordinate system, with y growing downwards, but many
 * positions are typed in both places, so a control that moves needs its caption moved too.
 */
#include "plugins/colour/Glimra/GlimraPanel.h"

#include "framework/ui/Bracket.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/colour/Glimra/GlimraParams.h"

#include <AppKit/Gradient.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0xF1EAD6;
constexpr int kInkDim = 0xBFC9B4;
// kCapAmber has the value of kBandLit in the header and kInkDim that of kBandUnlit, so lit band
// lines match the amber caps and unlit ones the dim lettering. Change them in pairs to keep the
// match.
constexpr int kCapAmber = 0xE2B04A;

const ui::rack::Look LOOK = {
    .plateTop = 0x2E4A3D,
    .plateMid = 0x253D32,
    .plateBottom = 0x1C3027,
    .plateStrength = 0.9,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0x223A2F,
    .drawerMid = 0x274034,
    .drawerBottom = 0x1E342A,
    .drawerStrength = 1.0,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.14,
    .shadeAlpha = 0.32,
};

// Centre x of band b's tube and DRIVE knob.
double bandX(int band) {
    // Gives 330, 490 and 650; the middle tube stands at the centre of the bay, which drawStatic
    // draws from 256 to 724.
    return 330 + 160 * band;
}

// Band b's frequencies as FREQ knob legends: "5k" .. "16k".
std::vector<std::string> freqLegends(int band) {
    std::vector<std::string> legends;
    // Band 2 takes entries 8 to 11, "13k" to "16k". bandLine reads the same array, but the
    // parameter table's valueStrings are typed separately and have to change with it.
    for (int i = 0; i < glimra::kFreqPositions; ++i)
        legends.push_back(std::to_string(glimra::kBandKhz[glimra::kFreqPositions * band + i]) +
                          "k");
    return legends;
}

// The panel table; ranges, captions and the other defaults come from the parameter table.
std::vector<Control> glimraControls() {
    using namespace glimra;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    // Only the FREQ knobs pass an `own`: for LOW FREQ it puts 0 (5 kHz) in place of the table's
    // default 1 (6 kHz).
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    std::vector<Control> controls;
    // bandX keeps each DRIVE knob under its tube. These knobs name style 7 themselves, while the
    // theme's general style is 5.
    for (int b = 0; b < kBands; ++b)
        controls.push_back(control({.type = kKnob,
                                    .paramId = driveParam(b),
                                    .center = {bandX(b), 238},
                                    .size = 29,
                                    .valueLabels = ui::scaleLabels(kParams[driveParam(b)], 1),
                                    .labelSize = 9.5,
                                    .knobStyle = 7}));
    // x = 122 is the centre line of the meter above it: kVUWin starts at 26 and is 192 wide.
    controls.push_back(control({.type = kKnob,
                                .paramId = kMix,
                                .center = {122, 238},
                                .size = 24,
                                .valueLabels = ui::scaleLabels(kParams[kMix], 10),
                                .formatter = ui::formatPercent,
                                .capColor = kCapAmber,
                                .labelSize = 8.5}));
    controls.push_back(
        control({.type = kButton, .paramId = kAutoGain, .center = {862, 222}, .size = 0.8}));
    // A double-click puts a FREQ knob on its first position, whatever the parameter's default.
    for (int b = 0; b < kBands; ++b)
        controls.push_back(control({.type = kSteppedKnob,
                                    .paramId = freqParam(b),
                                    .center = {230.0 + 100 * b, 388},
                                    .size = 20,
                                    .valueLabels = freqLegends(b),
                                    .sweep = 100,
                                    .capColor = kCapAmber,
                                    .inDrawer = true,
                                    .labelSize = 9},
                                   {.defaultValue = 0}));
    // The two x values appear again in drawStatic's drawer captions, which have to follow if a
    // knob moves.
    for (auto [id, x] : {std::pair{kLevelIn, 610.0}, std::pair{kLevelOut, 730.0}})
        controls.push_back(control({.type = kKnob,
                                    .paramId = id,
                                    .center = {x, 388},
                                    .size = 22,
                                    .valueLabels = ui::scaleLabels(kParams[id], 12),
                                    .formatter = ui::formatSignedDb,
                                    .capColor = kCapAmber,
                                    .inDrawer = true,
                                    .labelSize = 9}));
    return controls;
}

} // namespace

ui::Theme glimraTheme() {
    ui::Theme t;
    t.silk = kInk;
    t.accent = 0xFFD27A;
    t.led = 0xFFB040;
    t.knobTop = 0x34343A;
    t.knobBottom = 0x060606;
    // The dark cap is the general one; MIX, the FREQ knobs and the two levels override it with
    // kCapAmber.
    t.capTop = 0x48484E;
    t.capBottom = 0x111114;
    t.pointer = 0xF6F0E6;
    t.buttonTop = 0x2C3A33;
    t.buttonBottom = 0x0F1612;
    t.cellLabel = 0xF0EAD8;
    t.knobStyle = 5;
    t.fontName = "AvenirNext-Medium";
    t.boldFontName = kDemiBold;
    t.tick = 0xE6E0CC;
    t.minorTicks = 4;
    t.buttonStyle = 1;
    t.valueGlow = false;
    t.pointerLine = true;
    t.tickDots = false;
    t.arcColor = -1;
    t.arcFromKnob = false;
    t.ledGlow = true;
    return t;
}

// The lock pair ties LEVEL OUT to AUTO GAIN, which is why the drawer caption of that knob says
// "AUTO GAIN off".
std::unique_ptr<ui::PanelController> buildGlimraPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = glimra::kIdentity.panelKey,
                                  .meters = ui::meterRests(glimra::kParams),
                                  .staticHook = glimra_art::drawStatic,
                                  .dynamicHook = glimra_art::drawFace,
                                  .controls = glimraControls(),
                                  .locks = ui::controlLocks(glimra::kLock),
                              });
}

namespace glimra_art {

namespace {

// The glow colour of tube kind 0.
constexpr int kGlow = 0xFF9A3A;
// The cold ember of a plate's slit.
constexpr int kEmber = 0x5A1C06;

plat::Color glowColour(double alpha) {
    return ui::rgb(kGlow, alpha);
}

// A vertical gradient, first colour at the top.
void fillVertical(const plat::BezierPath& path, plat::Color top, plat::Color bottom) {
    ui::fillLinear(path, plat::Gradient(top, bottom), -90);
}
// A horizontal gradient, first colour at the left.
void fillHorizontal(const plat::BezierPath& path, plat::Color left, plat::Color right) {
    ui::fillLinear(path, plat::Gradient(left, right), 0);
}

// A plate's glowing slit: the ember heated toward the hot colour by `glow`, and a halo.
void drawSlit(CGRect plate, float glow) {
    // The slit is 1.6 wide about the plate's centre line and stops 3 short of either end, so a
    // plate has to be more than 6 high to have one.
    const CGRect s{{plate.origin.x + plate.size.width / 2 - 0.8, plate.origin.y + 3},
                   {1.6, plate.size.height - 6}};
    // The glow colour mixed with white, so a fully heated slit looks paler than the halo around
    // it.
    const plat::Color hot = ui::rgb(kGlow, 1).blended(plat::Color::white(), 0.5);
    ui::fill(plat::BezierPath::rect(s), ui::rgb(kEmber, 1).blended(hot, glow));
    // The negative inset enlarges the slit by 5 at each side and 3 at each end, making the halo
    // 11.6 wide and as tall as the plate. Both stops share one colour and differ in alpha, so the
    // halo fades without a change of hue.
    ui::fillRadial(plat::BezierPath::oval(CGRectInset(s, -5, -3)),
                   plat::Gradient(glowColour(0.7 * glow), glowColour(0)), {0, 0});
}

} // namespace

float tubeGlow(float drive) {
    // DRIVE 0 still leaves 0.08, 5 gives 0.54 and 10 gives 1. Nothing is clamped here, so a result
    // within 0..1 relies on a DRIVE within its range.
    return 0.08f + 0.92f * (drive / 10.0f);
}

BandLine bandLine(int band, float drive, float freq) {
    const double r = std::round(static_cast<double>(freq));
    // NaN is caught first because it would pass through clamp's comparisons unchanged, and
    // converting it to int is undefined. Clamping before the cast also keeps huge values
    // convertible and the index inside the band's four entries.
    const int index = std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, 3.0));
    char text[32];
    // Band 1 at FREQ 1.4 rounds to index 1 and reads entry 5: "MID  10 kHz". The longest line has
    // 12 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%s  %d kHz", glimra::kBandNames[band],
                  glimra::kBandKhz[glimra::kFreqPositions * band + index]);
    // Compared as a fraction of full travel, so 0.001 here is 0.01 on the dial. A NaN DRIVE fails
    // the comparison and stays unlit.
    return {text, static_cast<double>(drive) / 10 > 0.001 ? kBandLit : kBandUnlit};
}

void drawStatic(ui::PanelController& pc) {
    // The caption at 330 is centred on the three FREQ knobs (230, 330, 430); those at 610 and 730
    // belong to LEVEL IN and LEVEL OUT.
    ui::rack::drawChrome(pc, LOOK, {},
                         {{330, "where each tube's band starts"},
                          {610, "input drive into the tubes"},
                          {730, "final level (AUTO GAIN off)"}},
                         ui::kEffectPanelHeight);
    ui::textFont("GLIMRA", "Futura-Bold", {862, 84}, 23, ui::rgb(kInk, 1), 3);
    ui::textFont("MULTI TUBE", kDemiBold, {862, 106}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    ui::textFont("SATURATION", kDemiBold, {862, 116}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    const plat::Color rule = ui::rgb(kInk, 0.7);
    // The rule and its two ends, turned up by 5, bracket the title from below, centred on the same
    // x = 862.
    ui::line({800, 128}, {924, 128}, 1, rule);
    ui::line({800, 128}, {800, 123}, 1, rule);
    ui::line({924, 128}, {924, 123}, 1, rule);

    // The tube bay.
    const plat::BezierPath bay = plat::BezierPath::roundedRect({{256, 50}, {468, 128}}, 8, 8);
    ui::shadowed(1, 5, 0.6, [&] { fillVertical(bay, ui::rgb(0x1C1612, 1), ui::rgb(0x0E0B09, 1)); });
    ui::stroke(bay, plat::Color::white(0.08), 0.8);

    // The bracket spans the same 256 to 724 as the bay.
    ui::captionBracket(256, 724, 300, "SOFT AIR  \u00B7  DRIVE", kInk);
}

void drawFace(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    for (int b = 0; b < glimra::kBands; ++b) {
        const double cx = bandX(b);
        // One reading feeds both the glow and the band line, so the two agree within a frame.
        const float drive = pc.parameterValue(glimra::driveParam(b));
        // The cell ends at y = 152, which leaves room for the band line at 165 before the bay ends
        // at 178.
        drawTubeGlass({{cx - 28, 58}, {56, 94}}, 0, tubeGlow(drive));
        const BandLine line = bandLine(b, drive, pc.parameterValue(glimra::freqParam(b)));
        ui::textFont(line.text, kDemiBold, {cx, 165}, 8.5, ui::rgb(line.colour, 1), 1.4);
    }

    // The compressors' shield-cased meter, its legend one unit smaller.
    ui::VUStyle style = ui::shieldStyle("GLIMRA", ui::kFaceAmber, false, "AIR");
    style.titleSize = 14;
    ui::drawVU(kVUWin, pc.parameterValue(glimra::kSaturation), style);

    ui::drawLed({862, 290}, pc.active ? 0.9 : 0.0, 0x46D35A, {}, 4.5);
    ui::textFont("POWER", kDemiBold, {862, 305}, 6.5, ui::rgb(kInkDim, 1), 2);
}

void drawTubeGlass(CGRect cell, int /*kind*/, float glow) {
    const double cx = CGRectGetMidX(cell);
    const double gw = 0.52 * cell.size.width;
    // The glass takes its width from the cell, but its offset and height are fixed. With the base
    // reaching 8 below the glass, a cell has to be at least 84 high (14 + 62 + 8) or the clip cuts
    // the base.
    const double top = cell.origin.y + 14, height = 62, bottom = top + height;

    const plat::BezierPath body = plat::BezierPath::roundedRect(cell, 6, 6);
    ui::shadowed(1, 4, 0.6,
                 [&] { fillVertical(body, ui::rgb(0x14100C, 1), ui::rgb(0x070504, 1)); });

    // The clip holds the glow and the halos inside the cell. Painting goes from back to front:
    // glow, glass, plates, then the outline and the reflection over the metal, and the base last
    // to cover the foot of the glass.
    ui::clipped(plat::BezierPath::rect(cell), [&] {
        ui::fillRadial(plat::BezierPath::rect(cell),
                       ui::stops({{glowColour(0.75 * glow), 0},
                                  {glowColour(0.25 * glow), 0.45},
                                  {plat::Color::black(0), 1}}),
                       {0, 0.05});

        const plat::BezierPath envelope =
            plat::BezierPath::roundedRect({{cx - gw / 2, top}, {gw, height}}, gw / 2, gw / 2.2);
        fillHorizontal(envelope, plat::Color::white(0.08), plat::Color::white(0.02));
        fillVertical(plat::BezierPath::oval({{cx - 0.3 * gw, top + 3}, {0.6 * gw, 5}}),
                     ui::rgb(0xE2E6EC, 0.8), ui::rgb(0x6C7076, 0.5));

        // The anode plates and their slits.
        const double pw = 0.32 * gw, py = top + 0.3 * height, ph = bottom - 0.16 * height - py;
        // The plates mirror each other about cx, from 0.04 to 0.36 of gw on either side. In a cell
        // 56 wide gw is 29.12, so each plate is about 9.3 wide and the gap between them 2.3.
        for (double px : {cx - 0.36 * gw, cx - 0.36 * gw + 0.4 * gw}) {
            const CGRect plate{{px, py}, {pw, ph}};
            fillHorizontal(plat::BezierPath::rect(plate), ui::rgb(0x8A8E94, 1),
                           ui::rgb(0x45484D, 1));
            drawSlit(plate, glow);
        }

        ui::stroke(envelope, ui::rgb(0xFFE6C0, 0.4), 0.9);
        fillHorizontal(plat::BezierPath::rect({{cx - gw / 2 + 3, top + 10}, {3.5, 42}}),
                       plat::Color::white(0.25), plat::Color::white(0));
        // The base starts one unit above the bottom of the glass and is one unit wider at each
        // side, so no gap shows at the joint.
        fillVertical(plat::BezierPath::rect({{cx - gw / 2 - 1, bottom - 1}, {gw + 2, 9}}),
                     ui::rgb(0x2A2B2E, 1), ui::rgb(0x0E0E10, 1));
    });
    // Stroked outside the clip, since a stroke straddles its path and the clip would cut away the
    // outer half.
    ui::stroke(body, plat::Color::black(0.7), 1);
}

} // namespace glimra_art

} // namespace orv
