/*
 * Builds the equalizer's panel from a list of controls at fixed coordinates and two drawing hooks,
 * all handed to ui::buildPanel. The page parameter ties them together: page() turns it into an
 * index, the controls' visibility tests compare against that index, and drawFace() picks its
 * captions and meter position by it. drawStatic() reads no parameter, so whatever changes with a
 * setting is drawn in drawFace(). Positions are plain numbers shared by hand between controls,
 * captions and notes, so moving a control means moving the text that belongs to it.
 */
#include "plugins/equalizers/Valvora/ValvoraPanel.h"

#include "framework/ui/CaptionRule.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/equalizers/Valvora/ValvoraParams.h"

#include <algorithm>
#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0xEEE7D6;
constexpr int kInkDim = 0xBFC6CF;
constexpr int kLamp = 0xE0302A;

const ui::rack::Look LOOK = {
    .plateTop = 0x56677C,
    .plateMid = 0x4C5C70,
    .plateBottom = 0x415063,
    .plateStrength = 0.55,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0x2E3034,
    .drawerMid = 0x34373B,
    .drawerBottom = 0x26282C,
    .drawerStrength = 1.0,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.16,
    .shadeAlpha = 0.3,
};

// Page captions and the meter face of each VU COLOUR step.
const char* const kPageNames[3] = {"PROGRAM EQUALIZER", "MID-RANGE EQUALIZER", "FILTER"};
// Indexed by the VU COLOUR step, so the order must stay that of the BLACK, RED, BLUE labels on its
// radio row.
constexpr int kFaces[3] = {ui::kFaceBlack, ui::kFaceRed, ui::kFaceNavy};

// The returned test is kept in a control after valvoraControls() has ended, so it captures the
// number by value. It reads the page afresh on each call, which lets a page change take effect
// without rebuilding the controls.
std::function<bool(const ui::PanelController&)> onPage(int number) {
    return [number](const ui::PanelController& pc) { return valvora_art::page(pc) == number; };
}

// The list is built through small helpers that capture this function's locals by reference; they
// must not outlive the call. Edits through out.back() change the control pushed just before, so
// they have to stay directly under it.
std::vector<Control> valvoraControls() {
    using namespace valvora;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    const std::vector<std::string> tens = ui::scaleLabels(0, 10, 1);
    // A 0..10 knob of a page.
    const auto knob = [&](Param id, double x, double y, const char* label, int pg, double r) {
        return control({.type = ui::kKnob,
                        .paramId = id,
                        .center = {x, y},
                        .size = r,
                        .label = label,
                        .valueLabels = tens,
                        .labelSize = 9.5,
                        .knobStyle = ui::kKnobFluted,
                        .visible = onPage(pg)});
    };
    // A stepped knob of a page.
    const auto stepped = [&](Param id, double x, double y, const char* label,
                             std::vector<std::string> labels, double sweep, int pg, double r) {
        return control({.type = ui::kSteppedKnob,
                        .paramId = id,
                        .center = {x, y},
                        .size = r,
                        .label = label,
                        .valueLabels = std::move(labels),
                        .sweep = sweep,
                        .labelSize = 8.5,
                        .knobStyle = ui::kKnobChickenHead,
                        .visible = onPage(pg)});
    };
    // A page's IN toggle.
    const auto inToggle = [&](Param id, double x, double y, int pg) {
        return control({.type = ui::kToggle,
                        .paramId = id,
                        .center = {x, y},
                        .size = 1,
                        .label = "IN",
                        .valueLabels = {"OUT", "IN"},
                        .visible = onPage(pg)});
    };
    // A radio row without a caption.
    const auto row = [&](Control c) {
        // The caption is cleared after paramControl() has run, so that a label set there does not
        // show either.
        Control made = control(std::move(c));
        made.label.clear();
        return made;
    };

    std::vector<Control> out;
    // clang-format off
    out.push_back(row({.type = ui::kRadioRow, .paramId = kPage, .center = {345, 74}, .size = 1,
                       .valueLabels = {"PROGRAM EQ", "MID-RANGE EQ", "FILTER"}, .spacing = 2.6}));
    // BOOST and ATTEN stand 58 units either side of x = 207, where their shared frequency knob and
    // the LOW caption are centred. The high pair does the same around 483.
    out.push_back(knob(kLowBoost, 149, 166, "BOOST", 0, 31));
    out.push_back(knob(kLowAtten, 265, 166, "ATTEN", 0, 31));
    out.push_back(knob(kHighBoost, 425, 166, "BOOST", 0, 31));
    out.push_back(knob(kHighAtten, 541, 166, "ATTEN", 0, 31));
    out.push_back(stepped(kAttenSel, 696, 262, "ATTEN SEL kHz", {"5", "10", "20"}, 55, 0, 17));
    out.back().labelOffset = 26;
    out.push_back(inToggle(kProgramIn, 46, 256, 0));
    out.push_back(stepped(kLowFreq, 207, 254, "LOW FREQUENCY Hz", {"20", "30", "60", "100"}, 75, 0, 22));
    out.push_back(knob(kBandwidth, 345, 252, "BANDWIDTH", 0, 22));
    // Replaces the 0 to 10 numbers with six labels, the inner four blank, so just the two ends are
    // named. SHARP belongs at 0, where design() gives the bell its highest Q.
    out.back().valueLabels = {"SHARP", "", "", "", "", "BROAD"};
    out.back().labelSize = 8.5;
    // Label order has to follow kVlHighHz, since the step chosen here is the index design() looks
    // up. The same holds for the other stepped frequency knobs.
    out.push_back(stepped(kHighFreq, 483, 254, "HIGH FREQUENCY kHz",
                          {"3", "4", "5", "8", "10", "12", "16"}, 120, 0, 22));
    out.push_back(inToggle(kMidIn, 696, 257, 1));
    out.push_back(stepped(kMidLowFreq, 96, 198, "FREQ Hz", {"200", "300", "500", "700", "1k"}, 100, 1, 18));
    out.push_back(knob(kMidPeakLow, 184, 194, "PEAK", 1, 30));
    // Eleven labels for the eleven entries of kVlDipHz. The blanks hold the places of the steps
    // left unnamed: index 1 is 300 Hz and shows nothing, index 2 is 500 Hz and shows .5. Dropping
    // a blank would shift the labels after it.
    out.push_back(stepped(kDipFreq, 276, 198, "FREQ kHz",
                          {".2", "", ".5", "", "1", "", "2", "", "4", "", "7"}, 140, 1, 18));
    out.push_back(knob(kMidDip, 364, 194, "DIP", 1, 30));
    out.push_back(stepped(kMidHighFreq, 456, 198, "FREQ kHz", {"1.5", "2", "3", "4", "5"}, 100, 1, 18));
    out.push_back(knob(kMidPeakHigh, 544, 194, "PEAK", 1, 30));
    out.push_back(inToggle(kFilterIn, 410, 250, 2));
    // OFF comes first here, matching the 0 Hz entry at the start of kVlLowCutHz.
    out.push_back(stepped(kLowCut, 190, 206, "Hz",
                          {"OFF", "50", "80", "100", "150", "250", "500", "750", "1k", "1.5k", "2k"},
                          140, 2, 34));
    // OFF comes last here, one step beyond the ten frequencies of kVlHighCutHz.
    out.push_back(stepped(kHighCut, 630, 206, "kHz",
                          {"1.5", "2", "3", "4", "5", "6", "8", "10", "12", "15", "OFF"}, 140, 2, 34));
    // Has no page test, unlike the equalizer knobs, because it sits in the right-hand column
    // outside the paged area.
    out.push_back(control({.type = ui::kKnob, .paramId = kOutput, .center = {868, 194}, .size = 28,
                           .valueLabels = {"-12", "-6", "0", "+6", "+12"},
                           .formatter = ui::formatSignedDb, .knobColor = 0xC4222C,
                           .labelSize = 8.5, .knobStyle = ui::kKnobSpunCap}));
    out.push_back(control({.type = ui::kKnob, .paramId = kAnalog, .center = {300, 388}, .size = 22,
                           .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}));
    out.push_back(control({.type = ui::kButton, .paramId = kAutoGain, .center = {500, 380},
                           .size = 0.8, .inDrawer = true}));
    out.push_back(row({.type = ui::kRadioRow, .paramId = kVuColour, .center = {720, 380},
                       .size = 0.9, .valueLabels = {"BLACK", "RED", "BLUE"}, .inDrawer = true,
                       .spacing = 1.5}));
    // clang-format on
    return out;
}

// The meters, and the parameters the face reads every frame.
std::vector<std::pair<uint32_t, float>> valvoraMeters() {
    using namespace valvora;
    auto meters = ui::meterRests(kParams);
    // Each is entered with its default as the starting value.
    for (Param id : {kPage, kVuColour, kProgramIn, kMidIn, kFilterIn})
        meters.emplace_back(id, kParams[id].defaultValue);
    return meters;
}

} // namespace

ui::Theme valvoraTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = 0xF0C060;
    t.led = 0xFF5A40;
    t.pointer = 0xF2EEE6;
    t.buttonTop = 0x2E3946;
    t.buttonBottom = 0x10151B;
    t.cellLabel = 0xE6ECF2;
    t.knobStyle = ui::kKnobFluted;
    t.tick = kInk;
    t.minorTicks = 1;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

// The caller owns the returned controller.
std::unique_ptr<ui::PanelController> buildValvoraPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = valvora::kIdentity.panelKey,
                                  .meters = valvoraMeters(),
                                  .staticHook = valvora_art::drawStatic,
                                  .dynamicHook = valvora_art::drawFace,
                                  .controls = valvoraControls(),
                                  .locks = ui::controlLocks(valvora::kLock),
                              });
}

namespace valvora_art {

// The clamp keeps the result a valid index for kPageNames and for the captions in drawFace(),
// whatever value the parameter holds.
int page(const ui::PanelController& pc) {
    return std::clamp(paramIndex(pc.parameterValue(valvora::kPage)), 0, 2);
}

void drawStatic(ui::PanelController& pc) {
    // The notes' x positions, 300, 500 and 720, are those of the drawer's analog knob, auto gain
    // button and meter colour row.
    ui::rack::drawChrome(pc, LOOK, {},
                         {{300, "tube colour (0 = extra clean)"},
                          {500, "output stays at the input level"},
                          {720, "meter face"}},
                         ui::kEffectPanelHeight);
    // A dark line with a faint light one beside it reads as an engraved groove. This one parts the
    // paged area from the output column; the next pair underlines the page selector and stops
    // short of it, at 774.
    ui::line({790, 66}, {790, 300}, 1, plat::Color::black(0.28));
    ui::line({791, 66}, {791, 300}, 1, plat::Color::white(0.06));
    ui::line({30, 96}, {774, 96}, 1, plat::Color::black(0.22));
    ui::line({30, 97}, {774, 97}, 1, plat::Color::white(0.06));

    ui::textFont("VALVORA", "Futura-Bold", {868, 84}, 21, ui::rgb(kInk, 1), 3);
    ui::text("PASSIVE TUBE", {868, 106}, 6.5, ui::rgb(kInkDim, 1), true, 1.6);
    ui::text("EQUALIZER SET", {868, 116}, 6.5, ui::rgb(kInkDim, 1), true, 1.6);
    // A bracket under the title, centred on x = 868 like the text: 54 units to either side, with
    // 5-unit ticks pointing back at the title.
    const plat::Color bracket = ui::rgb(kInk, 0.7);
    ui::line({814, 128}, {922, 128}, 1, bracket);
    ui::line({814, 123}, {814, 128}, 1, bracket);
    ui::line({922, 123}, {922, 128}, 1, bracket);
}

// Draws what depends on parameters or on the panel's state.
void drawFace(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    const int pg = page(pc);
    // centreX is the middle of the rule, (28 + 776) / 2 = 402, and has to follow if either end
    // moves.
    ui::drawCaptionRule(
        kPageNames[pg], {.left = 28, .right = 776, .centreX = 402, .y = 304, .tickTop = 299},
        {.fontName = kDemiBold, .size = 8, .kern = 2, .colour = kInk, .ruleAlpha = 0.7});

    struct Caption {
        const char* text;
        CGPoint at;
    };
    // One list per page, in page order. Each caption is centred over the knobs it names: on the
    // mid-range page, PEAK at 140 lies midway between the frequency knob at 96 and the peak knob
    // at 184.
    const std::vector<Caption> captions[3] = {
        {{"LOW", {207, 112}}, {"HIGH", {483, 112}}},
        {{"PEAK", {140, 130}}, {"DIP", {320, 130}}, {"PEAK", {500, 130}}},
        {{"LOW CUT-OFF", {190, 140}}, {"HIGH CUT-OFF", {630, 140}}},
    };
    for (const Caption& c : captions[pg])
        ui::textFont(c.text, kDemiBold, c.at, 9, ui::rgb(kInk, 1), 3);

    ui::VUStyle style;
    style.casing = ui::kCasingShield;
    style.face = kFaces[std::clamp(paramIndex(pc.parameterValue(valvora::kVuColour)), 0, 2)];
    style.grScale = false;
    style.title = "VALVORA";
    style.titleFont = "Futura-Bold";
    style.titleSize = 11;
    style.titleKern = 2.2;
    style.caption = "VU";
    style.boxed = false;
    style.needle = -1;
    style.needleBase = -1;
    // Without an active unit the needle gets the meter's minimum instead of a reading.
    const float vu =
        pc.active ? pc.parameterValue(valvora::kVu) : valvora::kParams[valvora::kVu].minValue;
    // The filter page places its knobs differently from the other two, so the meter has a
    // rectangle of its own there.
    ui::drawVU(pg == 2 ? kFilterVuRect : kVuRect, vu, style);

    // The lamps follow the page order and sit just above the page selector. They are drawn on all
    // pages, so the state of a section stays visible while its IN toggle is hidden.
    const std::pair<double, valvora::Param> lamps[3] = {
        {300, valvora::kProgramIn}, {389, valvora::kMidIn}, {477, valvora::kFilterIn}};
    for (const auto& [x, id] : lamps)
        ui::drawLed({x, 64}, pc.parameterValue(id) >= 0.5f ? 0.9 : 0.0, kLamp, {}, 2.6);

    ui::drawJewel({868, 278}, pc.active ? 1.0 : 0.0, kLamp, {}, 8);
    ui::text("POWER", {868, 300}, 6.5, ui::rgb(kInkDim, 1), true, 2);

    // The makeup readout belongs under the auto gain button at x = 500, so it appears only while
    // the drawer is open and the button is on.
    if (pc.drawerOpen && pc.parameterValue(valvora::kAutoGain) >= 0.5f)
        ui::textFont(ui::formatSignedDb(pc.parameterValue(valvora::kAutoMakeup)), kDemiBold,
                     {500, 422}, 8, ui::rgb(0xF0C060, 1), 1);
}

} // namespace valvora_art

} // namespace orv
