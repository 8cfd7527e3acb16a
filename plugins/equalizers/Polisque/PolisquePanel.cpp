/*
 * Describes the equalizer's panel as a list of controls plus two drawing hooks and hands both to
 * the framework's panel builder. The bell columns come from one lambda, so LOW, MID and HIGH
 * differ only in position, parameter ids, frequency table and tick labels. The controls are made
 * before there is a controller, and the GAIN read-outs need its live RANGE value, so their
 * formatters are attached after the build. One hook draws the lettering and lines, the other the
 * parts that follow parameters and the active state.
 */
#include "plugins/equalizers/Polisque/PolisquePanel.h"

#include "framework/ui/CaptionRule.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/equalizers/Polisque/PolisqueParams.h"

#include <algorithm>
#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0xEEF3F6;
constexpr int kInkDim = 0xB3C7D1;
constexpr int kGold = 0xE9C46A;

const ui::rack::Look LOOK = {
    .plateTop = 0x3F6A7E,
    .plateMid = 0x335A6D,
    .plateBottom = 0x284A5B,
    .plateStrength = 0.9,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0x2E3034,
    .drawerMid = 0x34373B,
    .drawerBottom = 0x26282C,
    .drawerStrength = 1.0,
    .ink = kInk,
    .inkDim = 0xB9BDC4,
    .rimAlpha = 0.14,
    .shadeAlpha = 0.34,
};

// Text beyond 31 characters is cut off, so this suits only short read-outs.
std::string printed(const char* format, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The controls; the GAIN read-outs are attached once the controller exists.
std::vector<Control> polisqueControls() {
    using namespace polisque;
    using polisque_art::sparse;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // Marks on the knob's own -12 to 12 scale. RANGE decides the dB they give: at 6 dB the +12
    // mark stands for +6 dB, which the read-out shows.
    const std::vector<std::string> gainLegends = {"-12", "-6", "0", "+6", "+12"};
    // One bell column: FREQ, GAIN and Q.
    const auto column = [&](std::vector<Control>& out, double x, Param gain, Param freq, Param q,
                            const float(&table)[24], std::vector<std::string> ticks) {
        // The formatter keeps a reference to the table for as long as the control lives. That
        // holds for the namespace-level tables passed below; a local table would be left dangling.
        out.push_back(control(
            {.type = ui::kSteppedKnob,
             .paramId = freq,
             .center = {x, 96},
             .size = 21,
             .label = "FREQ",
             .valueLabels = std::move(ticks),
             .formatter = [&table](float v) { return polisque_art::frequencyReadout(table, v); },
             .sweep = 140,
             .capColor = kGold,
             .labelSize = 8.5}));
        // No formatter here: buildPolisquePanel() sets it, as the text depends on RANGE.
        out.push_back(control({.type = ui::kKnob,
                               .paramId = gain,
                               .center = {x - 8, 198},
                               .size = 28,
                               .label = "GAIN",
                               .valueLabels = gainLegends,
                               .knobColor = 0xC4222C,
                               .labelSize = 9.5}));
        out.push_back(control({.type = ui::kSteppedKnob,
                               .paramId = q,
                               .center = {x + 50, 262},
                               .size = 10,
                               .label = "Q",
                               .sweep = 120,
                               .capColor = kGold,
                               .labelSize = 7.5}));
    };
    std::vector<Control> out;
    column(out, 236, kLowGain, kLowFreq, kLowQ, kLowHz, sparse(kLowHz, {0, 4, 9, 12, 17, 23}));
    column(out, 386, kMidGain, kMidFreq, kMidQ, kMidHz, sparse(kMidHz, {0, 4, 8, 12, 16, 19, 23}));
    column(out, 536, kHighGain, kHighFreq, kHighQ, kHighHz,
           sparse(kHighHz, {0, 4, 8, 12, 16, 19, 23}));
    // clang-format off
    out.push_back(control({.type = ui::kKnob, .paramId = kLowShelf, .center = {88, 160}, .size = 30,
                           .label = "GAIN", .valueLabels = gainLegends, .knobColor = 0xC4222C,
                           .labelSize = 9.5}));
    // The legends are the engine's kLowShelfHz, 41.4 and 83.3 Hz, rounded; a change there has to
    // be repeated here.
    out.push_back(control({.type = ui::kToggle, .paramId = kLowShift, .center = {88, 262},
                           .size = 0.8, .label = "SHIFT", .valueLabels = {"41 Hz", "83 Hz"}}));
    out.push_back(control({.type = ui::kKnob, .paramId = kHighShelf, .center = {686, 160},
                           .size = 30, .label = "GAIN", .valueLabels = gainLegends,
                           .knobColor = 0xC4222C, .labelSize = 9.5}));
    out.push_back(control({.type = ui::kKnob, .paramId = kOutput, .center = {852, 180}, .size = 24,
                           .valueLabels = gainLegends, .formatter = ui::formatSignedDb,
                           .labelSize = 9}));
    out.push_back(control({.type = ui::kButton, .paramId = kAutoGain, .center = {852, 268},
                           .size = 0.75}));
    out.push_back(control({.type = ui::kSteppedKnob, .paramId = kRange, .center = {330, 388},
                           .size = 20, .sweep = 70, .capColor = kGold, .inDrawer = true,
                           .labelSize = 9}));
    // clang-format on
    return out;
}

} // namespace

// Starts from the shared effect theme, so whatever is not set here follows the framework's
// defaults.
ui::Theme polisqueTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = kGold;
    t.led = 0x9FD3FF;
    t.pointer = 0xF6F0E6;
    t.buttonTop = 0x2E3946;
    t.buttonBottom = 0x10151B;
    t.cellLabel = 0xE6ECF2;
    t.tick = 0xD8E0EA;
    t.minorTicks = 1;
    t.pointerLine = true;
    t.ledGlow = true;
    return t;
}

// The order matters: the controls exist only in the built controller, and only then is there an
// address for the read-outs to ask for RANGE.
std::unique_ptr<ui::PanelController> buildPolisquePanel(AudioUnit au) {
    using namespace polisque;
    auto meters = ui::meterRests(kParams);
    // RANGE is polled so that a change redraws the GAIN read-outs.
    meters.emplace_back(kRange, kParams[kRange].defaultValue);
    auto pc = ui::buildPanel(au, {
                                     .key = kIdentity.panelKey,
                                     .meters = std::move(meters),
                                     .staticHook = polisque_art::drawStatic,
                                     .dynamicHook = polisque_art::drawFace,
                                     .controls = polisqueControls(),
                                     .locks = ui::controlLocks(kLock),
                                 });
    // A plain pointer, since the formatters live in the controller's own controls and an owning
    // one would keep it alive in a circle. It stays valid when the unique_ptr is returned, because
    // the controller itself does not move.
    const ui::PanelController* owner = pc.get();
    // Picks the five GAIN knobs: the frequency, Q and RANGE knobs are stepped, and OUTPUT is
    // already in dB and outside RANGE, so it keeps its own formatter.
    for (Control& c : pc->controls)
        if (c.type == ui::kKnob && c.paramId != kOutput)
            c.formatter = [owner](float v) {
                // RANGE is read at each call and not captured, so the text follows later changes.
                return polisque_art::gainReadout(v, owner->parameterValue(kRange));
            };
    return pc;
}

namespace polisque_art {

// The steps are used as indices unchecked and must lie in 0..23. In the MID table step 8 gives
// "500" and step 19, 3400 Hz, gives "3.4k".
std::vector<std::string> sparse(const float (&table)[24], std::initializer_list<int> steps) {
    std::vector<std::string> labels(24);
    for (int s : steps)
        labels[static_cast<size_t>(s)] =
            table[s] < 1000 ? printed("%g", table[s]) : printed("%gk", table[s] / 1000.0);
    return labels;
}

std::string gainReadout(float value, float range) {
    // The dB of polisque::kRangeDb, written out again, so the two must change together. The limits
    // at the halves round range to its nearest step. A knob at 6 with range 1 reads 6 * 9 / 12 =
    // "+4.5 dB".
    const double r = range < 0.5f ? 6 : range < 1.5f ? 9 : 12;
    return printed("%+.1f dB", value * r / 12.0);
}

std::string frequencyReadout(const float (&table)[24], float value) {
    // The clamp keeps an out-of-range value from reading past the 24 entries.
    const float hz = table[std::clamp(paramIndex(value), 0, 23)];
    return hz >= 1000 ? printed("%g kHz", hz / 1000.0) : printed("%g Hz", hz);
}

void drawStatic(ui::PanelController& pc) {
    // The note shares x = 330 with the RANGE knob in the drawer, so moving one means moving the
    // other.
    ui::rack::drawChrome(pc, LOOK, {}, {{330, "gain knob range: \u00B16 / \u00B19 / \u00B112 dB"}},
                         ui::kEffectPanelHeight);
    ui::textFont("POLISQUE", "Futura-Bold", {852, 84}, 22, ui::rgb(kInk, 1), 3);
    ui::text("MASTERING", {852, 106}, 6.5, ui::rgb(kInkDim, 1), true, 1.6);
    ui::text("EQUALIZER", {852, 116}, 6.5, ui::rgb(kInkDim, 1), true, 1.6);
    const plat::Color bracket = ui::rgb(kInk, 0.7);
    ui::line({796, 128}, {908, 128}, 1, bracket);
    ui::line({796, 123}, {796, 128}, 1, bracket);
    ui::line({908, 123}, {908, 128}, 1, bracket);

    // The x values repeat the column centres in polisqueControls(); captions and knobs line up
    // only while both agree.
    const std::pair<double, const char*> columns[5] = {
        {88, "LOW SHELF"}, {236, "LOW"}, {386, "MID"}, {536, "HIGH"}, {686, "HIGH SHELF"}};
    for (const auto& [x, caption] : columns)
        ui::drawCaptionRule(
            caption, {.left = x - 60, .right = x + 60, .centreX = x, .y = 302, .tickTop = 297},
            {.fontName = kDemiBold, .size = 8, .kern = 2, .colour = kInk, .ruleAlpha = 0.7});
    // The first four lines lie midway between column centres, as (88 + 236) / 2 = 162; the last
    // sets off the output section. A dark line with a faint light one beside it reads as a groove.
    for (const double x : {162.0, 311.0, 461.0, 611.0, 759.0}) {
        ui::line({x, 66}, {x, 286}, 1, plat::Color::black(0.25));
        ui::line({x + 1, 66}, {x + 1, 286}, 1, plat::Color::white(0.05));
    }
    // The engine's fixed kHighShelfHz, 11624 Hz, rounded; this column has no frequency control.
    ui::text("11.6 kHz", {686, 266}, 8, ui::rgb(kInkDim, 1), true, 1.2);
}

void drawFace(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    // The makeup shows only while AUTO GAIN is on, with the same 0.5 threshold the engine uses.
    if (pc.parameterValue(polisque::kAutoGain) >= 0.5f)
        ui::textFont(printed("AUTO %+.1f dB", pc.parameterValue(polisque::kAutoMakeup)), kDemiBold,
                     {852, 240}, 8.5, ui::rgb(kGold, 1), 1);
    ui::drawLed({914, 296}, pc.active ? 0.9 : 0.0, 0x46D35A, {}, 3.5);
}

} // namespace polisque_art

} // namespace orv
