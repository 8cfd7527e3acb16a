/*
 * Builds the controller for the mastering panel and supplies the drawing functions it calls.
 * buildUnokeyPanel hands the framework a table of knobs and one button, the meter parameters with
 * their starting values, and three hooks: fixed artwork, live face and overlay. The controls take
 * ranges and captions from kParams, so positions, scales and text formats are what is decided
 * here. The hooks keep no state of their own; the two live ones read current values from the
 * controller each time they draw. AUTO ties them together: it locks the VOLUME knob, and the
 * overlay then prints the automatic value near it.
 */
#include "plugins/mastering/Unokey/UnokeyPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/mastering/Unokey/UnokeyParams.h"
#include "plugins/mastering/common/MasteringArt.h"

#include <AppKit/BezierPath.h>

#include <cstdio>

namespace orv {

using ui::Control;
using namespace mastering_art;

namespace {

constexpr int kInk = 0x2B2F36;
constexpr int kInkDim = 0x6C737D;
constexpr int kBlue = 0x1592C2;
constexpr int kSkirt = 0xCDD2D8;
constexpr int kRed = 0xC4222C;

// Section columns: left edges and widths.
constexpr double kColX[] = {26, 272, 546, 756};
// Columns sit 16 apart: the first ends at 26 + 230 = 256 and the second starts at 272. The divider
// positions in drawStatic are the middles of these gaps (264, 538, 748), so moving a column means
// moving its divider too.
constexpr double kColW[] = {230, 258, 194, 172};

const ui::rack::Look LOOK = {
    .plateTop = 0xF2F3F5,
    .plateMid = 0xE2E5E9,
    .plateBottom = 0xCED2D8,
    .plateStrength = 0.55,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0xDDE0E4,
    .drawerMid = 0xD3D7DC,
    .drawerBottom = 0xC6CAD0,
    .drawerStrength = 0.55,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.55,
    .shadeAlpha = 0.16,
};

// The format must take exactly one floating-point argument, since the value is passed as a double.
// Text beyond 31 characters is cut off rather than overrunning the buffer.
std::string printed(const char* format, float value) {
    char s[32];
    std::snprintf(s, sizeof s, format, static_cast<double>(value));
    return s;
}

// The panel table; ranges, captions and defaults come from the parameter table.
std::vector<Control> unokeyControls() {
    using namespace unokey;
    using ui::kButton;
    using ui::kKnob;
    // A negative knobColor means none was chosen, so the skirt colour fills in only then; OUTPUT
    // passes kRed and keeps it. The button is left alone by the type test.
    const auto control = [](Control c) {
        Control made = ui::paramControl(kParams, std::move(c));
        if (made.type == kKnob && made.knobColor < 0) made.knobColor = kSkirt;
        return made;
    };
    // Nine entries over -12 .. +12 dB put one every 3 dB; the empty ones hold the places of -9,
    // -3, +3 and +9 so that the printed numbers stay at their values.
    const std::vector<std::string> toneScale = {"-12", "", "-6", "", "0", "", "+6", "", "+12"};
    const auto tone = [&](Param id, CGPoint at) {
        return control({.type = kKnob,
                        .paramId = id,
                        .center = at,
                        .size = 24,
                        .valueLabels = toneScale,
                        .formatter = ui::formatSignedDb,
                        .bipolar = true,
                        .labelSize = 9});
    };
    // Labels and taper must run in step, one value per label, with the taper's ends equal to the
    // parameter's range: FOCUS FREQ goes 300 .. 5000 in both. Its third of five points is 1000 Hz,
    // where an even scale would have 2650.
    const auto drawerKnob = [&](Param id, double x, std::vector<std::string> labels,
                                ui::Formatter formatter, std::vector<float> taper) {
        return control({.type = kKnob,
                        .paramId = id,
                        .center = {x, 388},
                        .size = 20,
                        .valueLabels = std::move(labels),
                        .formatter = std::move(formatter),
                        .taper = std::move(taper),
                        .logTaper = true,
                        .inDrawer = true,
                        .labelSize = 8.5});
    };
    const auto oneDecimal = [](float v) { return printed("%.1f", v); };
    // The plus flag signs zero as well, so a centred knob reads "+0.0".
    const auto signedOneDecimal = [](float v) { return printed("%+.1f", v); };
    // clang-format off
    return {
        tone(kAir, {82, 112}),
        tone(kFocus, {200, 112}),
        tone(kBassPunch, {141, 236}),
        control({.type = kKnob, .paramId = kPush, .center = {320, 176}, .size = 34,
                 .valueLabels = {"0", "10", "20", "30"}, .formatter = oneDecimal,
                 .labelSize = 10.5}),
        control({.type = kKnob, .paramId = kVolume, .center = {460, 168}, .size = 56,
                 .valueLabels = ui::scaleLabels(kParams[kVolume], 3), .formatter = oneDecimal,
                 .labelSize = 12, .lockParam = kAuto}),
        control({.type = kKnob, .paramId = kTransient, .center = {592, 112}, .size = 22,
                 .valueLabels = {"-10", "0", "+10"}, .formatter = signedOneDecimal,
                 .bipolar = true, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kWidth, .center = {694, 112}, .size = 22,
                 .valueLabels = {"-5", "0", "+5"}, .formatter = signedOneDecimal, .bipolar = true,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kOutput, .center = {643, 236}, .size = 22,
                 .valueLabels = {"-12", "0", "+12"}, .formatter = ui::formatSignedDb,
                 .knobColor = kRed, .bipolar = true, .labelSize = 8.5}),
        drawerKnob(kFocusFreq, 290, {"300", "600", "1k", "2k", "5k"}, unokey_art::frequencyText,
                   {300, 600, 1000, 2000, 5000}),
        drawerKnob(kTrAttack, 430, {"1", "3", "8", "15", "30"}, unokey_art::millisecondsText,
                   {1, 3, 8, 15, 30}),
        drawerKnob(kTrRelease, 540, {"5", "20", "60", "150", "300"}, unokey_art::millisecondsText,
                   {5, 20, 60, 150, 300}),
        control({.type = kButton, .paramId = kAuto, .center = {700, 380}, .size = 0.75,
                 .inDrawer = true}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared effect theme, so every field not set here follows that theme when it
// changes.
ui::Theme unokeyTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = kBlue;
    t.led = 0x22C3F0;
    t.pointer = 0xE8EDF2;
    t.buttonTop = 0xF2F3F5;
    t.buttonBottom = 0xC9CDD3;
    t.cellLabel = kInk;
    t.tick = 0x5A616B;
    t.minorTicks = 1;
    t.pointerLine = false;
    t.arcColor = 0x22C3F0;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildUnokeyPanel(AudioUnit au) {
    using namespace unokey;
    // Each meter pairs a parameter id with its table default, 0 dB for the automatic volume and
    // -20 for the VU, so both start at rest.
    auto pc = ui::buildPanel(au, {
                                     .key = kIdentity.panelKey,
                                     .meters = {{kAutoVolume, paramDefault(kParams, kAutoVolume)},
                                                {kVu, paramDefault(kParams, kVu)}},
                                     .staticHook = unokey_art::drawStatic,
                                     .dynamicHook = unokey_art::drawFace,
                                     .controls = unokeyControls(),
                                     .locks = {},
                                 });
    pc->overlayHook = unokey_art::drawOverlay;
    return pc;
}

namespace unokey_art {

// For example, 440 gives "440 Hz" and 2500 gives "2.50 kHz".
std::string frequencyText(float hz) {
    return hz >= 1000.0f ? printed("%.2f kHz", hz / 1000.0f) : printed("%.0f Hz", hz);
}

std::string millisecondsText(float ms) {
    if (ms >= 1000.0f) return "1 s";
    return ui::formatMilliseconds(ms);
}

// Reads no parameter value, so whatever depends on one belongs in drawFace or drawOverlay. The
// drawer captions follow the control positions: 290 and 700 are the FOCUS knob and the AUTO
// button, and 485 is midway between the transient knobs at 430 and 540.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{290, "FOCUS centre"},
                          {485, "TRANSIENT window / decay"},
                          {700, "VOLUME sets itself to -14 LUFS"}},
                         ui::kEffectPanelHeight);
    // The title, VU and lamp share x = 842, the middle of the fourth column (756 + 172 / 2).
    ui::textFont("UNOKEY", "Futura-Bold", {842, 84}, 30, ui::rgb(kInk, 1), 4);
    ui::textFont("MASTERING  CHAIN", kDemiBold, {842, 110}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    titleBracket(786, 898, 122, kInk);
    const char* captions[] = {"TONE", "LOUDNESS", "SHAPE"};
    // Only the first three columns get a caption; the fourth carries the title bracket. Each
    // bracket is inset by 4 on both sides, so TONE spans 30 to 252.
    for (int i = 0; i < 3; ++i)
        sectionBracket(kColX[i] + 4, kColX[i] + kColW[i] - 4, captions[i], kInk);
    // A dark line with a faint light one beside it reads as a groove cut in the plate.
    for (double x : {264.0, 538.0, 748.0}) {
        ui::line({x, 66}, {x, 286}, 1, plat::Color::black(0.28));
        ui::line({x + 1, 66}, {x + 1, 286}, 1, plat::Color::white(0.05));
    }
}

void drawFace(ui::PanelController& pc) {
    using namespace unokey;
    ui::rack::drawHeaderDynamic(pc);

    ui::VUStyle style;
    style.casing = ui::kCasingShield;
    style.face = ui::kFaceBlue;
    style.grScale = false;
    style.title = "QUORVEL REVUZ";
    style.titleFont = "Futura-Bold";
    style.titleSize = 10;
    style.titleKern = 1.8;
    style.boxed = false;
    style.needle = 0xFFFFFF;
    style.needleBase = kRed;
    // kVU is the meter's rectangle and kVu the parameter id; they differ only in case. An inactive
    // panel shows -20, the bottom of the parameter's range, whatever the last reading was.
    ui::drawVU(kVU, pc.active ? pc.parameterValue(kVu) : -20.0f, style);

    powerLamp(pc, {842, 268}, 286, kInkDim);
    // AUTO counts as on from 0.5, the same threshold as in drawOverlay. The readout at y = 422
    // belongs to the drawer, so it needs the drawer open too.
    if (pc.drawerOpen && pc.parameterValue(kAuto) >= 0.5f)
        ui::textFont(printed("VOLUME %.1f", pc.parameterValue(kAutoVolume)), kDemiBold, {830, 422},
                     8, ui::rgb(kBlue, 1), 1);
}

void drawOverlay(ui::PanelController& pc) {
    using namespace unokey;
    if (pc.parameterValue(kAuto) < 0.5f) return;
    // The nearly opaque plate hides what was drawn beneath it, so it must be filled before the
    // text. Its centre, 414 + 46 and 245 + 8, is the text's anchor (460, 253), directly below the
    // VOLUME knob.
    ui::fill(plat::BezierPath::roundedRect(CGRectMake(414, 245, 92, 16), 4, 4),
             ui::rgb(0xE9ECEF, 0.96));
    ui::textFont(printed("AUTO %.1f", pc.parameterValue(kAutoVolume)), kDemiBold, {460, 253}, 9.5,
                 ui::rgb(kBlue, 1), 1);
}

} // namespace unokey_art

} // namespace orv
