/*
 * Builds the Thrusta panel from data and two drawing hooks. thrustaControls lays out the knobs,
 * radio rows and button over the shared parameter table, and buildThrustaPanel hands that list to
 * ui::buildPanel with the meters, the lock pair and the hooks. drawStatic paints what does not
 * change; drawDynamic paints the header, needle and lamp from the controller's current parameter
 * values. Positions are fixed panel points, so a control, its frame and the artwork behind it have
 * to be moved together.
 */
#include "plugins/compressors/Thrusta/ThrustaPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "plugins/compressors/Thrusta/ThrustaParams.h"

#include <AppKit/Gradient.h>

#include <algorithm>
#include <cmath>

namespace orv {

using ui::Control;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";

// Colours are 0xRRGGBB. The look is used through drawChrome in the static layer; the blue section,
// the frames and the titles carry their own colours and do not follow a change here.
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
// Constant, so each redraw of the static layer passes the same seed to the brushed plate.
constexpr uint32_t kBlueSeed = 0x7F4A7C15;

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> thrustaControls() {
    using namespace thrusta;
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    // Joins an entry to its row of kParams through paramId. `own` overrides the table for this
    // control alone: AUTO GAIN passes a default of 0 while its row, and so a new unit, keeps 1.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kKnob, .paramId = kThreshold, .center = {372, 134}, .size = 36,
                 .valueLabels = ui::scaleLabels(kParams[kThreshold], 8), .formatter = ui::formatDb,
                 .capColor = 0xFF3B2A, .labelSize = 10}),
        control({.type = kSteppedKnob, .paramId = kAttack, .center = {470, 130}, .size = 19,
                 .label = "ATTACK ms", .valueLabels = {".03", ".1", ".3", "1", "3", "10", "30"},
                 .sweep = 125, .labelSize = 9}),
        control({.type = kSteppedKnob, .paramId = kRatio, .center = {558, 130}, .size = 19,
                 .valueLabels = {"1.5", "2", "3", "4", "6", "10", "\u221E"}, .sweep = 125,
                 .labelSize = 9}),
        control({.type = kSteppedKnob, .paramId = kRelease, .center = {646, 130}, .size = 19,
                 .label = "RELEASE s", .valueLabels = {".05", ".1", ".2", ".5", "1", "2"},
                 .sweep = 120, .labelSize = 9}),
        control({.type = kRadioRow, .paramId = kKnee, .center = {392, 268}, .size = 0.95,
                 .valueLabels = {"HARD", "MED", "SOFT"}}),
        control({.type = kRadioRow, .paramId = kThrust, .center = {528, 268}, .size = 0.95,
                 .valueLabels = {"NORM", "MED", "LOUD"}}),
        control({.type = kRadioRow, .paramId = kType, .center = {648, 268}, .size = 0.95,
                 .valueLabels = {"NEW", "OLD"}}),
        control({.type = kSteppedKnob, .paramId = kMeter, .center = {162, 282}, .size = 14,
                 .valueLabels = {"GR", "+4", "+10"}, .sweep = 50, .labelOffset = 27,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kOutput, .center = {830, 168}, .size = 46,
                 .valueLabels = ui::scaleLabels(kParams[kOutput], 8),
                 .formatter = ui::formatSignedDb, .knobColor2 = 0xC8281E, .labelSize = 12}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {778, 268}, .size = 0.85},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kAnalog, .center = {886, 264}, .size = 15,
                 .formatter = ui::formatPercent, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kLink, .center = {430, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kMix, .center = {630, 388}, .size = 24,
                 .formatter = ui::formatPercent, .inDrawer = true, .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

// Starts from the shared effect theme, so a field not set here follows that theme when it changes.
ui::Theme thrustaTheme() {
    ui::Theme t = ui::effectTheme();
    t.silk = 0xEDEFF2;
    t.accent = 0x6FB6FF;
    t.led = 0xFF5A2A;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x3A3C41;
    t.buttonBottom = 0x141518;
    t.cellLabel = 0xE8EAEE;
    t.tick = 0xD8DCE0;
    t.minorTicks = 4;
    t.pointerLine = false;
    t.ledGlow = true;
    return t;
}

// The hooks are passed as plain functions and keep no state of their own; what they draw comes
// from constants and from the controller they are given.
std::unique_ptr<ui::PanelController> buildThrustaPanel(AudioUnit au) {
    return ui::buildPanel(au, {
                                  .key = thrusta::kIdentity.panelKey,
                                  .meters = ui::meterRests(thrusta::kParams),
                                  .staticHook = thrusta_art::drawStatic,
                                  .dynamicHook = thrusta_art::drawDynamic,
                                  .controls = thrustaControls(),
                                  .locks = ui::controlLocks(thrusta::kLock),
                              });
}

namespace thrusta_art {

// Paints back to front: the chrome covers the whole plate, so the blue section, the headline and
// the frames have to come after it.
void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{430, "stereo link: 0 % independent \u2026 100 % linked"},
                          {630, "parallel blend with the dry signal"}},
                         ui::kEffectPanelHeight);

    // The inset gives x 13 to 947 and y 49 to 317. kBlueSection ends on the same right, top and
    // bottom edges (712 + 235 = 947, 49 + 268 = 317), so the clip rounds its two right corners to
    // the plate's radius and leaves its left edge straight.
    const CGRect face = CGRectInset(CGRectMake(8, 44, 944, 278), 5, 5);
    ui::clipped(plat::BezierPath::roundedRect(face, 15, 15), [] {
        ui::rack::brushedPlate(plat::BezierPath::rect(kBlueSection), kBlueSection, 0x2A62B8,
                               0x1F4E97, 0x173C78, kBlueSeed, 0.8);
        // Shade along the section's left edge, darkest at the edge.
        ui::fillLinear(plat::BezierPath::rect(CGRectMake(712, 49, 10, 268)),
                       plat::Gradient(plat::Color::black(0.55), plat::Color::black(0)), 0);
        // One point wide and centred on 711.5, the line fills 711 to 712 and so ends exactly where
        // the blue section begins.
        ui::line({711.5, 49}, {711.5, 317}, 1, plat::Color::black(0.8));
    });

    // x 830 is also the OUTPUT knob's centre, half a point from the section's true middle of
    // 829.5.
    ui::textFont("PUNCH BUS COMPRESSOR", kDemiBold, {830, 70}, 7.5, ui::rgb(0xDCE8FF, 1), 2);
    // Both frames span x 312 to 700, which leaves 12 points before the blue section. The upper one
    // ends at y 214 and the lower starts at 222; the radio rows at y 268 sit in the lower.
    groupBox(CGRectMake(312, 52, 388, 162), "COMPRESSOR");
    groupBox(CGRectMake(312, 222, 388, 90), "TONE");
}

// Reads the meters afresh on each call, so nothing has to be invalidated when the unit writes a
// new value.
void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);

    const ui::VUStyle style = ui::shieldStyle("THRUSTA", ui::kFaceAmber, false, "VU");
    ui::drawVU(kVURect, pc.parameterValue(thrusta::kVu), style);

    // The gain reduction is in dB, 0 at rest and down to -40, so it goes through
    // reductionLampLevel rather than straight to the lamp.
    ui::drawLed(kLampCenter, reductionLampLevel(pc.parameterValue(thrusta::kGainReduction)),
                kLampColour, {}, kLampRadius);
}

// The highlight is the same outline moved down one point and stroked second, so it lies over the
// groove where the two overlap. The title is placed from the rectangle: for the COMPRESSOR frame
// at x 506, y 64.
void groupBox(CGRect r, std::string_view title) {
    ui::stroke(plat::BezierPath::roundedRect(r, 10, 10), plat::Color::black(0.45), 1.2);
    ui::stroke(plat::BezierPath::roundedRect(CGRectOffset(r, 0, 1), 10, 10),
               plat::Color::white(0.1), 0.6);
    ui::textFont(title, kDemiBold, {CGRectGetMidX(r), r.origin.y + 12}, 9.5, ui::rgb(0xEDEFF2, 1),
                 3);
}

} // namespace thrusta_art

} // namespace orv
