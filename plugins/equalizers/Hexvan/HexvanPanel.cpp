/*
 * Lays out and paints the equalizer's panel. buildHexvanPanel hands the framework a list of
 * controls bound to parameter ids, the lock and two paint hooks. The hooks keep no state of their
 * own: whatever depends on a setting is read from the PanelController while painting. MODE and
 * EDIT steer the rest through modeMs and editSide, which decide both which set's knobs are visible
 * and how the captions are coloured, so knobs and captions agree only while both use these tests.
 */
#include "plugins/equalizers/Hexvan/HexvanPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/equalizers/Hexvan/HexvanParams.h"

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0xECEDEF;
constexpr int kInkDim = 0xA4A8AE;
constexpr int kAmber = 0xFFB347;

const ui::rack::Look LOOK = {
    .plateTop = 0x3B3D42,
    .plateMid = 0x323438,
    .plateBottom = 0x292B2F,
    .plateStrength = 0.9,
    .bezel = {0xE4E6E9, 0x8C9095, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0x2F3135,
    .drawerMid = 0x34363A,
    .drawerBottom = 0x292B2E,
    .drawerStrength = 1.0,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.12,
    .shadeAlpha = 0.32,
};

// One band's column: its colour, FREQ position labels and unit caption.
struct Band {
    unsigned gain; // set offset of the GAIN parameter; FREQ follows it
    int colour;
    // One label per FREQ position, in the order of the parameter's valueStrings; HIGH has four
    // because its range ends at 3.
    std::vector<std::string> freqLabels;
    const char* unit;
};

// In column order from LOW to AIR, since addSet pairs entry b with COLE[b + 1].
const Band kBands[5] = {
    {hexvan::kSetLowGain, 0x3E86E0, {"15", "35", "60", "110", "220"}, "Hz"},
    {hexvan::kSetLowMidGain, 0xE0442F, {".2", ".4", ".8", "1.5", "3"}, "kHz"},
    {hexvan::kSetHighMidGain, 0xE0442F, {"1.5", "3", "5", "7", "10"}, "kHz"},
    {hexvan::kSetHighGain, 0x3E86E0, {"8", "10", "12", "16"}, "kHz"},
    {hexvan::kSetAirGain, 0xE2B04A, {"2.5", "5", "10", "20", "40"}, "kHz"},
};
constexpr int kAirSilk = 0x14100A; // dark print on the gold plate

// MODE arrives as a float holding 0 or 1, so 0.5 splits the two positions.
bool modeMs(const ui::PanelController& pc) {
    return pc.parameterValue(hexvan::kMode) >= 0.5f;
}

// The HPF knob and the five GAIN / FREQ pairs of one set, shown while `shown` holds.
void addSet(std::vector<Control>& out, unsigned base,
            const std::function<bool(const ui::PanelController&)>& shown) {
    using namespace hexvan;
    // Every control of the set gets the same predicate, so all eleven appear and vanish together.
    const auto control = [&](Control c) {
        c.visible = shown;
        return ui::paramControl(kParams, std::move(c));
    };
    out.push_back(control({.type = ui::kSteppedKnob,
                           .paramId = base + kSetHpf,
                           .center = {74, 168},
                           .size = 22,
                           .label = "FREQ Hz",
                           .valueLabels = {"OFF", "50", "80", "160", "300"},
                           .sweep = 120,
                           .capColor = 0xB9C0C8,
                           .labelSize = 8.5}));
    for (int b = 0; b < 5; ++b) {
        const Band& band = kBands[b];
        // Index 0 of COLE is the HPF column, so b = 0 lands on 160 (LOW) and b = 4 on 504 (AIR).
        const double x = hexvan_art::COLE[b + 1];
        // For the side set's AIR, base 21 + offset 9 gives id 30, and its FREQ is 31.
        const unsigned gain = base + band.gain;
        const int silk = band.gain == kSetAirGain ? kAirSilk : -1;
        // The range picks the label spacing: 16 divides -16..16 at -16, 0 and 16, while AIR's
        // 0..15 has no negative half and divides by 5 into 0, 5, 10 and 15.
        const int step = kParams[gain].minValue < 0 ? 16 : 5;
        out.push_back(control({.type = ui::kKnob,
                               .paramId = gain,
                               .center = {x, 168},
                               .size = 25,
                               .label = "GAIN",
                               .valueLabels = ui::scaleLabels(kParams[gain], step),
                               .formatter = ui::formatSignedDb,
                               .capColor = band.colour,
                               .labelSize = 8.5,
                               .silkColor = silk}));
        // gain + 1 relies on SetParam listing each FREQ straight after its GAIN; reordering that
        // enum would bind these knobs to the wrong parameters.
        out.push_back(control({.type = ui::kSteppedKnob,
                               .paramId = gain + 1,
                               .center = {x, 262},
                               .size = 14,
                               .label = band.unit,
                               .valueLabels = band.freqLabels,
                               .sweep = 115,
                               .capColor = band.colour,
                               .labelSize = 8,
                               .silkColor = silk}));
    }
}

// Both sets are added at the same centres under opposite predicates, so exactly one of them shows
// at a time. SAT gets no control here, as its parameter is hidden.
std::vector<Control> hexvanControls() {
    using namespace hexvan;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSelector;
    using ui::kSteppedKnob;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // A radio row without a caption.
    const auto row = [&](Control c) {
        // The label is cleared after paramControl returns, so a caption set there is dropped too.
        Control made = control(std::move(c));
        made.label.clear();
        return made;
    };
    // Shared by both Q selectors; the order must follow the parameters' valueStrings, with
    // position 0 as Auto.
    const std::vector<std::string> qLabels = {"AUTO", ".5", "1", "2", "4"};

    std::vector<Control> out;
    // clang-format off
    out.push_back(row({.type = kRadioRow, .paramId = kMode, .center = {134, 72}, .size = 1.05,
                       .valueLabels = {"L/R", "M/S"}}));
    // Shown only in M/S. In L/R drawDynamic paints a dash at this same centre, so the two
    // positions must move together.
    out.push_back(row({.type = kRadioRow, .paramId = kEdit, .center = {314, 72}, .size = 1.05,
                       .valueLabels = {"MID", "SIDE"}, .visible = modeMs}));
    // The exact negation of editSide, so the main set also shows in L/R, whatever EDIT holds.
    addSet(out, kSetBase[0], [](const ui::PanelController& pc) { return !hexvan_art::editSide(pc); });
    addSet(out, kSetBase[1], hexvan_art::editSide);
    out.push_back(control({.type = kSelector, .paramId = kVoice, .center = {74, 262}, .size = 20,
                           .valueLabels = {"BRIT", "PUNCH"}, .sweep = 45, .labelOffset = 30}));
    // Centred on the dynamics plate: 560 + 290 / 2 = 705, which is also the middle of kMeterRect
    // (586 + 238 / 2).
    out.push_back(control({.type = kKnob, .paramId = kComp,
                           .center = {CGRectGetMidX(hexvan_art::kDyn), 260}, .size = 24,
                           .valueLabels = ui::scaleLabels(kParams[kComp], 2),
                           .capColor = 0xE0442F, .labelSize = 9.5}));
    // Labelled GAIN because drawStatic already prints OUTPUT as the column's heading.
    out.push_back(control({.type = kKnob, .paramId = kOutput, .center = {898, 168}, .size = 25,
                           .label = "GAIN", .valueLabels = ui::scaleLabels(kParams[kOutput], 12),
                           .formatter = ui::formatSignedDb, .capColor = 0xE0442F,
                           .labelSize = 8.5}));
    out.push_back(control({.type = ui::kButton, .paramId = kAutoGain, .center = {898, 246},
                           .size = 0.8}));
    // The drawer controls share y = 388, and their x positions match the captions given to
    // drawChrome: 330 for ANALOG, 780 for MIX, and 520 midway between the Q selectors at 470 and
    // 570.
    out.push_back(control({.type = kKnob, .paramId = kAnalog, .center = {330, 388}, .size = 22,
                           .formatter = ui::formatPercent, .capColor = 0xE0442F,
                           .inDrawer = true, .labelSize = 9}));
    out.push_back(control({.type = kSteppedKnob, .paramId = kLowMidQ, .center = {470, 388},
                           .size = 17, .valueLabels = qLabels, .sweep = 115, .inDrawer = true,
                           .labelSize = 8.5}));
    out.push_back(control({.type = kSteppedKnob, .paramId = kHighMidQ, .center = {570, 388},
                           .size = 17, .valueLabels = qLabels, .sweep = 115, .inDrawer = true,
                           .labelSize = 8.5}));
    out.push_back(control({.type = kKnob, .paramId = kMix, .center = {780, 388}, .size = 22,
                           .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}));
    // clang-format on
    return out;
}

} // namespace

// Starts from the common effect theme, so a field not set here keeps that theme's value.
ui::Theme hexvanTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = 0xECEDEF;
    t.accent = 0xFFD27A;
    t.led = 0xFF5A2A;
    t.pointer = 0xF6F6F6;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = 0xE8EAEE;
    t.tick = 0xE4E8EC;
    t.minorTicks = 4;
    t.pointerLine = true;
    t.ledGlow = true;
    return t;
}

// The meters' rest values and the lock come from HexvanParams.h, so a change to the table or to
// kLock reaches the panel without an edit here.
std::unique_ptr<ui::PanelController> buildHexvanPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = hexvan::kIdentity.panelKey,
                                  .meters = ui::meterRests(hexvan::kParams),
                                  .staticHook = hexvan_art::drawStatic,
                                  .dynamicHook = hexvan_art::drawDynamic,
                                  .controls = hexvanControls(),
                                  .locks = ui::controlLocks(hexvan::kLock),
                              });
}

namespace hexvan_art {

// Both tests are needed: EDIT can still hold 1 while MODE is L/R, and then the main set must stay
// on show.
bool editSide(const ui::PanelController& pc) {
    return modeMs(pc) && pc.parameterValue(hexvan::kEdit) >= 0.5f;
}

// Paints what no parameter changes. Order matters, as later shapes cover earlier ones: chrome
// first, then the plates, then screws, print and grooves.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{110, "signal flow:  EQ  \u203A  COMP  \u203A  OUT"},
                          {330, "color amount"},
                          {520, "mid bandwidth (AUTO = proportional)"},
                          {780, "parallel"}},
                         ui::kEffectPanelHeight);

    // kAir spans x 461 to 547, which centres it on the AIR column at 504.
    const auto air = plat::BezierPath::roundedRect(kAir, 8, 8);
    ui::shadowed(1, 4, 0.5, [&] {
        ui::fillLinear(air, ui::rgbStops({{0xD9B25C, 0}, {0xB88F3A, 0.55}, {0x9A752B, 1}}), -90);
    });
    ui::stroke(air, ui::rgb(0xFFF2C8, 0.35), 0.8);

    const auto dyn = plat::BezierPath::roundedRect(kDyn, 9, 9);
    ui::shadowed(2, 6, 0.6, [&] {
        ui::fillLinear(dyn, plat::Gradient(ui::rgb(0x1C1D20, 1), ui::rgb(0x0F1012, 1)), -90);
    });
    ui::stroke(dyn, plat::Color::white(0.1), 0.8);
    // Screw centres sit 11 points inside the plate's edges: x 571 and 839, y 67 and 301.
    const double l = kDyn.origin.x + 11, r = kDyn.origin.x + kDyn.size.width - 11;
    const double t = kDyn.origin.y + 11, b = kDyn.origin.y + kDyn.size.height - 11;
    for (const CGPoint p : {CGPoint{l, t}, CGPoint{r, t}, CGPoint{l, b}, CGPoint{r, b}})
        ui::drawScrew(p, 3.2);

    ui::textFont("OUTPUT", kDemiBold, {898, 100}, 9.5, ui::rgb(kInk, 1), 2.2);
    ui::textFont("MODE", kDemiBold, {56, 72}, 7.5, ui::rgb(kInkDim, 1), 2);
    // Grooves halfway between neighbouring columns, such as (74 + 160) / 2 = 117. HIGH and AIR get
    // none, since their midpoint, 461, is the gold plate's left edge. The dark line with a faint
    // light one beside it reads as engraved.
    for (const double x : {117.0, 203.0, 289.0, 375.0}) {
        ui::line({x, 112}, {x, 302}, 1, plat::Color::black(0.25));
        ui::line({x + 1, 112}, {x + 1, 302}, 1, plat::Color::white(0.05));
    }
}

// Paints what follows the live values: the captions, the EDIT state, the meter and the power lamp.
void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    const bool side = editSide(pc);
    const char* captions[6] = {"HPF", "LOW", "LOW MID", "HIGH MID", "HIGH", "AIR"};
    for (int i = 0; i < 6; ++i) {
        // The caption colour tells which set the knobs edit. AIR (i == 5) needs dark shades to be
        // legible on gold; the other five turn from pale ink to amber for the side set.
        const int colour = i == 5 ? (side ? 0x6A3A00 : 0x2A1E08) : (side ? kAmber : kInk);
        ui::textFont(captions[i], kDemiBold, {COLE[i], 100}, 9.5, ui::rgb(colour, 1), 2.2);
    }

    const bool ms = modeMs(pc);
    // In L/R the EDIT caption fades to 35 % and the dash below stands in for the hidden radio row.
    ui::textFont("EDIT", kDemiBold, {236, 72}, 7.5, ui::rgb(kInkDim, ms ? 1.0 : 0.35), 2);
    if (!ms) ui::textFont("\u2014", kDemiBold, {314, 72}, 9, ui::rgb(kInkDim, 0.35), 0);

    ui::VUStyle style;
    style.casing = ui::kCasingShield;
    style.face = ui::kFaceAmber;
    style.grScale = true;
    style.title = "HEXVAN-6";
    style.titleFont = "Futura-Bold";
    style.titleSize = 15;
    style.titleKern = 3;
    style.caption = "GAIN REDUCTION";
    style.boxed = false;
    style.needle = -1;
    style.needleBase = -1;
    ui::drawVU(kMeterRect, pc.parameterValue(hexvan::kVu), style);

    // The lamp follows pc.active, not a parameter.
    ui::drawLed({898, 290}, pc.active ? 0.85 : 0.0, 0xFF3A22, {}, 5.5);
    ui::textFont("POWER", kDemiBold, {898, 305}, 6.5, ui::rgb(kInkDim, 1), 2);
}

} // namespace hexvan_art

} // namespace orv
