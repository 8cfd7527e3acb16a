/*
 * Builds the soft clipper's panel and draws its face. buildShavloPanel() hands the framework a
 * description: the controls, the meters' resting values and two drawing hooks. drawStatic() paints
 * the chrome and lettering, which use no parameter value, while drawFace() reads the meter
 * parameters and paints the VU, LED pair, lamps and read-out from them. The two share no state,
 * only the colours here and the rectangles in the header, so a caption in one hook has to be kept
 * in line by hand with what the other draws.
 */
#include "plugins/mastering/Shavlo/ShavloPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/mastering/Shavlo/ShavloParams.h"
#include "plugins/mastering/common/MasteringArt.h"

#include <algorithm>
#include <cmath>

namespace orv {

using ui::Control;
using namespace mastering_art;

namespace {

constexpr int kInk = 0xF1E6D6;
constexpr int kInkDim = 0xB9AE9F;
constexpr int kOrange = 0xFF6A2B;

const ui::rack::Look LOOK = darkLook(0x2D2E33, 0x24252A, 0x18191C, kInk);

const LedPalette kLedPalette = {
    .bezelTop = 0xD5D7DA,
    .bezelMid = 0x6C6F75,
    .bezelBottom = 0xB9BCC1,
    .wellTop = 0x15100D,
    .wellBottom = 0x060404,
    .over1 = 0xFF3B2A,
    .over4 = kOrange,
    .over12 = 0xFFD9A0,
    .under12 = 0xF2A33A,
    .glow = 0xFF9A50,
    .glowAlpha = 0.16,
    .ink = kInkDim,
};

// The panel table; ranges, captions and defaults come from the parameter table.
std::vector<Control> shavloControls() {
    using namespace shavlo;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    // Binds each entry to kParams, so that an entry gives only its id, place and look. `own`
    // carries what a control sets differently from the table, as OVERSAMPLING does with its
    // double-click value; left empty, the table's facts stand.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kKnob, .paramId = kDrive, .center = {405, 158}, .size = 58,
                 .valueLabels = ui::scaleLabels(kParams[kDrive], 4), .formatter = ui::formatSignedDb,
                 .labelSize = 11, .knobStyle = ui::kKnobFluted}),
        control({.type = kKnob, .paramId = kOutput, .center = {562, 93}, .size = 24,
                 .valueLabels = ui::scaleLabels(kParams[kOutput], 6),
                 .formatter = ui::formatSignedDb, .labelSize = 9}),
        control({.type = kKnob, .paramId = kSoften, .center = {562, 203}, .size = 24,
                 .valueLabels = ui::scaleLabels(kParams[kSoften], 25),
                 .formatter = ui::formatPercent, .labelSize = 9}),
        // A double-click selects 4x, though the parameter's default is 2x.
        control({.type = kSteppedKnob, .paramId = kOversampling, .center = {330, 388}, .size = 20,
                 .sweep = 70, .capColor = 0xFFB347, .inDrawer = true, .labelSize = 9},
                {.defaultValue = 1}),
        control({.type = kButton, .paramId = kClipGuard, .center = {560, 388}, .size = 0.9,
                 .inDrawer = true}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared dark theme and replaces only the colours that differ, so a change to
// darkTheme() still reaches the rest.
ui::Theme shavloTheme() {
    ui::Theme t = darkTheme();
    t.silk = kInk;
    t.accent = kOrange;
    t.led = kOrange;
    t.buttonTop = 0x34353A;
    t.buttonBottom = 0x111214;
    return t;
}

// The meters' rests come from the same table as the controls, so a new meter in kParams needs no
// entry here, though drawFace() must still draw it.
std::unique_ptr<ui::PanelController> buildShavloPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = shavlo::kIdentity.panelKey,
                                  .meters = ui::meterRests(shavlo::kParams),
                                  .staticHook = shavlo_art::drawStatic,
                                  .dynamicHook = shavlo_art::drawFace,
                                  .controls = shavloControls(),
                                  .locks = {},
                              });
}

namespace shavlo_art {

// Linear in dB: 0 gives 0, -1.5 gives 0.5, and -3 or lower gives 1. A reading above 0 turns
// negative here and is held at 0. NaN is tested first because std::clamp would hand it back
// unchanged.
double clipLampLevel(float clipDb) {
    const double level = clipDb / -3.0;
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

void drawStatic(ui::PanelController& pc) {
    // The captions' x positions, 330 and 560, are the centres of the two drawer controls in
    // shavloControls(); move each pair together.
    ui::rack::drawChrome(pc, LOOK, {},
                         {{330, "internal oversampling (higher = smoother, more CPU)"},
                          {560, "output never exceeds 0 dBFS"}},
                         ui::kEffectPanelHeight);
    ui::textFont("SHAVLO", "Futura-Bold", {845, 84}, 24, ui::rgb(kInk, 1), 3);
    ui::textFont("CLIPPER", kDemiBold, {845, 110}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    // Centred on the title: (789 + 901) / 2 = 845, the x of both lines above.
    titleBracket(789, 901, 128, kInk);
    sectionBracket(26, 610, "CLIPPER", kInk);
    // Placed from kMeter, so it follows the meter when that moves: x is 672 + 30 = 702, y is 62 +
    // 212 + 10 = 284.
    ui::textFont("OUTPUT", kDemiBold, {CGRectGetMidX(kMeter), CGRectGetMaxY(kMeter) + 10}, 7,
                 ui::rgb(kInkDim, 1), 1.6);
}

void drawFace(ui::PanelController& pc) {
    using namespace shavlo;
    ui::rack::drawHeaderDynamic(pc);

    // Read once, so that the VU, the lamp and the read-out show the same value within a drawing.
    const float clip = pc.parameterValue(kClip);
    ui::VUStyle style;
    style.casing = ui::kCasingShield;
    style.face = ui::kFaceAmber;
    style.grScale = true;
    style.title = "CLIP";
    style.titleFont = "Futura-Bold";
    style.titleSize = 14;
    style.titleKern = 3;
    style.caption = "CLIPPED dB";
    style.boxed = false;
    ui::drawVU(kVU, clip, style);

    drawLedMeter(kMeter,
                 {pc.parameterValue(kOutL), pc.parameterValue(kOutR), pc.parameterValue(kPeakL),
                  pc.parameterValue(kPeakR), 0},
                 kLedPalette);

    // An inactive unit keeps the lamp dark whatever the last reading was; the read-out gets the
    // same flag.
    ui::drawLed({562, 270}, pc.active ? clipLampLevel(clip) : 0.0, kOrange, {}, 6.5);
    ui::textFont("CLIP", kDemiBold, {562, 287}, 7, ui::rgb(kInk, 1), 2);

    // The centre is the window's own middle, 793 + 104 / 2 = 845 and 178 + 30 / 2 = 193, typed
    // separately, so both change together.
    drawReadout({.window = CGRectMake(793, 178, 104, 30),
                 .centre = {845, 193},
                 .size = 16,
                 .unlit = 0xFF8A40,
                 .lit = 0xFFA060,
                 .glow = kOrange,
                 .caption = "CLIP  \u00B7  dB",
                 .captionAt = {845, 220},
                 .captionInk = kInkDim},
                readoutText(pc.active, clip));
    powerLamp(pc, {845, 290}, 305, kInkDim);
}

} // namespace shavlo_art

} // namespace orv
