/*
 * Describes the compressor's panel as data and supplies its drawing hooks. The builder joins the
 * control table, meter rest values, lock pair and hooks into one controller; the static hook draws
 * the chrome and the dynamic hook the header and meter. Ranges and defaults come from the same
 * parameter table the audio unit uses, so a change there reaches both. Positions are fixed panel
 * points, so controls, captions and the meter rectangle have to be moved together.
 */
#include "plugins/compressors/Gluebar/GluebarPanel.h"

#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/compressors/Gluebar/GluebarParams.h"

#include <cmath>

namespace orv {

using ui::Control;

namespace {

// Colours are 0xRRGGBB. Only the chrome drawn by drawStatic uses this look; knob caps take their
// colour from the control table and the lettering and lamps from the theme.
const ui::rack::Look LOOK = {
    .plateTop = 0x4A4D52,
    .plateMid = 0x3C3F44,
    .plateBottom = 0x313438,
    .plateStrength = 0.8,
    .bezel = {0xD8DADD, 0x7A7D82, 0x3A3C40, 0x5E6166, 0xAEB1B5},
    .drawerTop = 0x34373B,
    .drawerMid = 0x3A3D42,
    .drawerBottom = 0x2E3135,
    .drawerStrength = 1,
    .ink = 0xF4F5F6,
    .inkDim = 0xA8ADB3,
    .rimAlpha = 0.14,
    .shadeAlpha = 0.3,
};

// Shared by the knobs other than THRESHOLD, which has a red cap of its own. As 0xRRGGBB it reads
// red 59, green 139, blue 230.
constexpr int kBlueCap = 0x3B8BE6;

// The panel table; ranges, captions left out and defaults come from the parameter table.
std::vector<Control> gluebarControls() {
    using namespace gluebar;
    using ui::kButton;
    using ui::kKnob;
    using ui::kSteppedKnob;
    // Completes a control from its parameter's table entry. The second argument holds values that
    // belong to the panel alone; left empty, the table's stand. AUTO GAIN passes 0 there, although
    // its table default is 1.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // clang-format off
    return {
        control({.type = kSteppedKnob, .paramId = kRatio, .center = {110, 148}, .size = 22,
                 .valueLabels = {"2", "4", "10"}, .sweep = 60, .capColor = kBlueCap,
                 .labelSize = 10}),
        // A double-click turns AUTO GAIN off, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {110, 262}, .size = 1.1},
                {.defaultValue = 0}),
        control({.type = kKnob, .paramId = kThreshold, .center = {345, 196}, .size = 54,
                 .valueLabels = ui::scaleLabels(kParams[kThreshold], 4), .formatter = ui::formatDb,
                 .capColor = 0xE0443A, .labelSize = 12}),
        control({.type = kKnob, .paramId = kMakeup, .center = {775, 196}, .size = 54,
                 .valueLabels = ui::scaleLabels(kParams[kMakeup], 5),
                 .formatter = ui::formatSignedDb, .capColor = kBlueCap, .labelSize = 12}),
        control({.type = kSteppedKnob, .paramId = kAttack, .center = {892, 128}, .size = 19,
                 .label = "ATTACK ms", .valueLabels = {".1", ".3", "1", "3", "10", "30"},
                 .sweep = 120, .capColor = kBlueCap, .labelSize = 9}),
        control({.type = kSteppedKnob, .paramId = kRelease, .center = {892, 256}, .size = 19,
                 .label = "RELEASE s", .valueLabels = {".1", ".3", ".6", "1.2", "A"},
                 .sweep = 110, .capColor = kBlueCap, .labelSize = 9}),
        control({.type = kSteppedKnob, .paramId = kMeter, .center = {560, 282}, .size = 14,
                 .valueLabels = {"GR", "+4", "+10"}, .sweep = 50, .capColor = kBlueCap,
                 .labelOffset = 27, .labelSize = 8.5}),
        control({.type = kSteppedKnob, .paramId = kScHpf, .center = {330, 388}, .size = 22,
                 .label = "SC HPF Hz", .valueLabels = {"OFF", "60", "90", "150", "250"},
                 .sweep = 110, .capColor = kBlueCap, .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kAnalog, .center = {530, 388}, .size = 24,
                 .formatter = ui::formatPercent, .capColor = kBlueCap, .inDrawer = true,
                 .labelSize = 9}),
        control({.type = kKnob, .paramId = kMix, .center = {730, 388}, .size = 24,
                 .formatter = ui::formatPercent, .capColor = kBlueCap, .inDrawer = true,
                 .labelSize = 9}),
    };
    // clang-format on
}

} // namespace

ui::Theme gluebarTheme() {
    // Starts from the shared effect theme, so a field not assigned below keeps the common value
    // and follows later changes to it.
    ui::Theme t = ui::effectTheme();
    t.silk = 0xF4F5F6;
    t.accent = 0x8CC4FF;
    t.led = 0xFF4636;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x2E2F34;
    t.buttonBottom = 0x0E0F11;
    t.cellLabel = 0xE8E4DA;
    t.tick = 0xE6E9EC;
    t.minorTicks = 4;
    t.pointerLine = true;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildGluebarPanel(AudioUnit au) {
    // The lock pair is the one the audio unit is built with, so panel and unit agree that AUTO
    // GAIN locks MAKEUP. The meter rests also come from the parameter table rather than being
    // repeated here.
    return ui::buildPanel(au, {
                                  .key = gluebar::kIdentity.panelKey,
                                  .meters = ui::meterRests(gluebar::kParams),
                                  .staticHook = gluebar_art::drawStatic,
                                  .dynamicHook = gluebar_art::drawDynamic,
                                  .controls = gluebarControls(),
                                  .locks = ui::controlLocks(gluebar::kLock),
                              });
}

namespace gluebar_art {

void drawStatic(ui::PanelController& pc) {
    // The caption positions 330, 530 and 730 are the horizontal centres of SC HPF, ANALOG and MIX
    // in the control table. Moving one of those knobs means moving its caption too.
    ui::rack::drawChrome(pc, LOOK, "STEREO BUS COMPRESSOR",
                         {{330, "keeps the kick from pumping"},
                          {530, "console color"},
                          {730, "parallel blend with the dry signal"}},
                         ui::kEffectPanelHeight);
}

void drawDynamic(ui::PanelController& pc) {
    ui::rack::drawHeaderDynamic(pc);
    // Rounds rather than truncates, so a stored 0.9999 selects position 1 and not the
    // gain-reduction face at 0.
    const int meter = static_cast<int>(std::lround(pc.parameterValue(gluebar::kMeter)));
    // The same VU parameter feeds the needle in every METER position, because the engine decides
    // whether its needle tracks reduction or output. Only the face changes here.
    ui::drawVU(kVURect, pc.parameterValue(gluebar::kVu), meterStyle(meter));
}

ui::VUStyle meterStyle(int meter) {
    // Positions 1 and 2 share the VU face. They differ only in the engine, which applies a
    // different needle scale at position 2.
    return ui::shieldStyle("GLUEBAR", ui::kFaceWhite, meter == 0,
                           meter == 0 ? "GAIN REDUCTION" : "VU");
}

} // namespace gluebar_art

} // namespace orv
