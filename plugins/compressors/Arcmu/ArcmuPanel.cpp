/*
 * Builds the compressor's panel: a table of controls bound to parameter ids, a colour theme and
 * two drawing hooks, all handed to the shared panel builder in one description. The static hook
 * paints the chrome, title and centre plate, while the dynamic hook paints what follows live
 * values: the header, two meters and the tube lamp. Signal state reaches the drawing only as
 * parameter values, which the unit writes after each block. Shared layout constants keep the
 * button, meters and lamp aligned.
 */
#include "plugins/compressors/Arcmu/ArcmuPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"

#include <AppKit/BezierPath.h>

#include <cstdio>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
// Colours are packed as 0xRRGGBB; this one serves the rack look, the theme's silk and the title,
// so changing it recolours all three.
constexpr int kInk = 0xE9ECF4;
constexpr int kInkDim = 0xAEB5CC;

const ui::rack::Look LOOK = {
    .plateTop = 0x414864,
    .plateMid = 0x373D57,
    .plateBottom = 0x2E334A,
    .plateStrength = 0.8,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4E5156, 0x74777C, 0xC4C7CB},
    .drawerTop = 0x30364E,
    .drawerMid = 0x353B55,
    .drawerBottom = 0x2B3046,
    .drawerStrength = 0.9,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.22,
    .shadeAlpha = 0.26,
};

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> arcmuControls() {
    using namespace arcmu;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // The centre plate's knobs.
    const auto centre = [&](Param id, CGPoint at, std::string label, ui::Formatter formatter,
                            bool logTaper) {
        // A caption given here replaces the table's, so RMS release reads RECOVERY and make-up
        // reads OUTPUT; an empty label falls back to the table.
        return control({.type = kKnob,
                        .paramId = id,
                        .center = at,
                        .size = 26,
                        .label = label,
                        .formatter = std::move(formatter),
                        .logTaper = logTaper,
                        .labelSize = 10});
    };
    // The drawer's knobs, one every 110 points from x = 250.
    const auto drawer = [&](int slot, Param id, std::string label, ui::Formatter formatter,
                            bool logTaper) {
        // Slots 0 to 3 land at x = 250, 360, 470 and 580. The low cut and MIX knobs continue the
        // same spacing at 690 and 800 with literal positions, so a change of pitch must be
        // repeated there.
        return control({.type = kKnob,
                        .paramId = id,
                        .center = {250.0 + 110.0 * slot, 390},
                        .size = 19,
                        .label = label,
                        .formatter = std::move(formatter),
                        .logTaper = logTaper,
                        .inDrawer = true,
                        .labelSize = 8.5});
    };
    // Centres the AUTO GAIN button under the left meter, as the tube lamp is centred under the
    // right one.
    const double autoGainX = arcmu_art::kLeftWin.origin.x + arcmu_art::kLeftWin.size.width / 2;
    // clang-format off
    return {
        centre(kReleaseRms, {351, 132}, "RECOVERY", ui::formatMilliseconds, true),
        centre(kMakeup, {480, 132}, "OUTPUT", ui::formatSignedDb, false),
        centre(kRatio, {609, 132}, {}, ui::formatRatio, true),
        centre(kThreshold, {351, 248}, {}, arcmu_art::formatDbfs, false),
        centre(kAttack, {480, 248}, {}, ui::formatMilliseconds, true),
        centre(kAnalog, {609, 248}, {}, ui::formatPercent, false),
        control({.type = kButton, .paramId = kAutoGain,
                 .center = {autoGainX, arcmu_art::kUnderMetersY}, .size = 0.85}),
        drawer(0, kPeakCrest, {}, ui::formatSignedDb, false),
        drawer(1, kSoftKnee, {}, ui::formatSignedDb, false),
        drawer(2, kReleasePeak, "REL PEAK", ui::formatMilliseconds, true),
        drawer(3, kStereoSens, {}, ui::formatPercent, false),
        control({.type = kSteppedKnob, .paramId = kScLowCut, .center = {690, 390}, .size = 17,
                 .valueLabels = {"OFF", "40", "80", "120", "200"}, .sweep = 110,
                 .inDrawer = true, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kMix, .center = {800, 390}, .size = 19,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 8.5}),
    };
    // clang-format on
}

} // namespace

ui::Theme arcmuTheme() {
    // Starts from the shared effect theme, so fields not assigned below keep the values common to
    // the other effects.
    ui::Theme t = ui::effectTheme();
    t.silk = kInk;
    t.accent = 0xFFD27A;
    t.led = 0xFF5A2A;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = 0xE8E4DA;
    t.tick = 0xDADDE8;
    t.minorTicks = 4;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildArcmuPanel(AudioUnit au) {
    // The lock pair comes from the same constant the unit is constructed with, so panel and unit
    // agree on which control locks which.
    return ui::buildPanel(au, {
                                  .key = arcmu::kIdentity.panelKey,
                                  .meters = ui::meterRests(arcmu::kParams),
                                  .staticHook = arcmu_art::drawStatic,
                                  .dynamicHook = arcmu_art::drawDynamic,
                                  .controls = arcmuControls(),
                                  .locks = ui::controlLocks(arcmu::kLock),
                              });
}

namespace arcmu_art {

void drawStatic(ui::PanelController& pc) {
    // The chrome goes first because the title, plate and screws are painted over it.
    ui::rack::drawChrome(pc, LOOK, {}, {}, ui::kEffectPanelHeight);
    ui::textFont("STEREO VARIABLE-MU DYNAMICS", kDemiBold, {480, 63}, 8.5, ui::rgb(kInk, 1), 3);

    const plat::BezierPath plate = plat::BezierPath::roundedRect(kCenter, 8, 8);
    // Only the fill is drawn inside the shadow; the outline is stroked afterwards, so it casts
    // none and stays on top of the fill.
    ui::shadowed(2, 6, 0.6, [&] {
        ui::fillLinear(plate, ui::rgbStops({{0x1E1F22, 0}, {0x111213, 1}}), -90);
    });
    ui::stroke(plate, plat::Color::white(0.1), 0.8);
    // Screws 11 points in from the plate's corners.
    constexpr double in = 11;
    const double left = kCenter.origin.x + in, right = kCenter.origin.x + kCenter.size.width - in;
    const double top = kCenter.origin.y + in, bottom = kCenter.origin.y + kCenter.size.height - in;
    for (CGPoint p :
         {CGPoint{left, top}, CGPoint{right, top}, CGPoint{left, bottom}, CGPoint{right, bottom}})
        ui::drawScrew(p, 3.4);
}

void drawDynamic(ui::PanelController& pc) {
    using namespace arcmu;
    ui::rack::drawHeaderDynamic(pc);
    // The meters show GR METER and OUTPUT VU whatever METER selects.
    ui::drawVU(kLeftWin, pc.parameterValue(kGrMeter), meterStyle(true, "REDUCTION dB"));
    ui::drawVU(kRightWin, pc.parameterValue(kOutputVu), meterStyle(false, "OUTPUT VU"));
    const double x = kRightWin.origin.x + kRightWin.size.width / 2;
    // The lamp takes the gain change at the end of the last block, not the needle reading used by
    // the left meter, so it does not carry the needle's ballistics.
    ui::drawLed({x, kUnderMetersY},
                tubeLampLevel(pc.parameterValue(kAnalog), pc.parameterValue(kGainReduction)),
                0xFF9A2E, "", 5);
    ui::textFont("TUBE", kDemiBold, {x, kUnderMetersY + 18}, 7.5, ui::rgb(kInkDim, 1), 2);
}

ui::VUStyle meterStyle(bool grScale, std::string caption) {
    // Both meters share this style and differ only in scale and caption, which keeps them a
    // matched pair.
    ui::VUStyle style = ui::shieldStyle("ARCMU", ui::kFaceAmber, grScale, std::move(caption));
    style.titleSize = 13;
    return style;
}

double tubeLampLevel(float analogPercent, float grDb) {
    const float a = analogPercent / 100.0f;
    // Reduction is negative, so dividing by -15 makes the lamp brighter as compression deepens, on
    // top of a resting glow set by ANALOG. At ANALOG 50 and -6 dB this gives 0.4 + 0.475 = 0.875;
    // at ANALOG 100 with no reduction it gives 0.7. At ANALOG 0 the lamp stays dark whatever the
    // reduction, matching the engine's tube bypass.
    return a > 0.0f ? grDb / -15.0f + (0.45f * a + 0.25f) : 0.0;
}

std::string formatDbfs(float value) {
    char text[32];
    // The size bound makes snprintf cut an overlong text and still terminate it. One decimal is
    // kept, so -18.26 reads "-18.3 dBFS".
    std::snprintf(text, sizeof text, "%.1f dBFS", static_cast<double>(value));
    return text;
}

} // namespace arcmu_art

} // namespace orv
