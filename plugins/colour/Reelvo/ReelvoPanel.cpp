/*
 * Builds the tape machine's panel from a table of controls, a theme and two hooks, and runs the
 * animation of its transport. On each poll one hook passes the clock and a few parameter values to
 * animateReels, which advances the shared Reels state and says whether a redraw is due. The other
 * hook hands the same state to drawFace, which only reads it, so motion depends on elapsed time
 * and not on how often the panel is painted. Chrome, titles and brackets go through drawStatic and
 * take nothing from the animation.
 */
#include "plugins/colour/Reelvo/ReelvoPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/VUMeter.h"
#include "plugins/colour/Reelvo/ReelvoArt.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

using ui::Control;

namespace {

// The font and the two inks below are shared by the look, the theme and the text drawn by hand, so
// a change here shows in all of them.
constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0x2B241B;
constexpr int kInkDim = 0x5E5444;
constexpr int kCapRed = 0xD8452E;

const ui::rack::Look LOOK = {
    .plateTop = 0xDCD2BC,
    .plateMid = 0xCBBFA3,
    .plateBottom = 0xB5A788,
    .plateStrength = 1.0,
    .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
    .drawerTop = 0xC8BB9D,
    .drawerMid = 0xD0C3A6,
    .drawerBottom = 0xBAAC8E,
    .drawerStrength = 1.0,
    .ink = kInk,
    .inkDim = kInkDim,
    .rimAlpha = 0.32,
    .shadeAlpha = 0.3,
};

// The panel table; ranges, captions left out, position names left out and defaults come from
// the parameter table.
std::vector<Control> reelvoControls() {
    using namespace reelvo;
    using reelvo_art::kVU;
    using reelvo_art::kWin;
    using ui::kButton;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    // `own` carries what a control sets against the parameter table; only AUTO GAIN passes one,
    // the rest take the empty default.
    const auto control = [](Control c, ui::ControlOwn own = {}) {
        return ui::paramControl(kParams, std::move(c), own);
    };
    // Radio rows without a caption.
    const auto row = [&](Control c) {
        Control made = control(std::move(c));
        // The caption has to be cleared after paramControl, since a caption left out of the entry
        // is filled in from the parameter table.
        made.label.clear();
        return made;
    };
    // Horizontal middle of the transport window, so that the MACHINE row stays centred under it if
    // kWin moves.
    const double winMid = kWin.origin.x + kWin.size.width / 2;
    // clang-format off
    return {
        row({.type = kRadioRow, .paramId = kMachine, .center = {winMid, 278}, .size = 1.1,
             .valueLabels = {"STUDIO", "MASTER", "CASSETTE"}, .spacing = 1.9}),
        control({.type = kKnob, .paramId = kWow, .center = {kVU.origin.x + 50, 236}, .size = 20,
                 .valueLabels = ui::scaleLabels(kParams[kWow], 2), .capColor = kCapRed,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kNoise,
                 .center = {kVU.origin.x + kVU.size.width - 50, 236}, .size = 20,
                 .valueLabels = ui::scaleLabels(kParams[kNoise], 2), .capColor = kCapRed,
                 .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kRecLevel, .center = {724, 152}, .size = 48,
                 .valueLabels = ui::scaleLabels(kParams[kRecLevel], 1), .labelSize = 11,
                 .knobStyle = 7}),
        row({.type = kRadioRow, .paramId = kSpeed, .center = {724, 278}, .size = 1.1,
             .valueLabels = {"7.5", "15", "30"}, .spacing = 1.2}),
        // A double-click turns AUTO GAIN on, whatever the parameter's default.
        control({.type = kButton, .paramId = kAutoGain, .center = {862, 222}, .size = 0.8},
                {.defaultValue = 1}),
        control({.type = kSteppedKnob, .paramId = kCal, .center = {200, 388}, .size = 20,
                 .sweep = 70, .capColor = kCapRed, .inDrawer = true, .labelSize = 9}),
        control({.type = kSteppedKnob, .paramId = kBias, .center = {300, 388}, .size = 20,
                 .valueLabels = {"UNDER", "NORM", "OVER"}, .sweep = 70, .capColor = kCapRed,
                 .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kHeadBump, .center = {410, 388}, .size = 22,
                 .valueLabels = ui::scaleLabels(kParams[kHeadBump], 2), .capColor = kCapRed,
                 .inDrawer = true, .labelSize = 9}),
        control({.type = kKnob, .paramId = kReproLf, .center = {520, 388}, .size = 20,
                 .valueLabels = ui::scaleLabels(kParams[kReproLf], 2),
                 .formatter = ui::formatSignedDb, .capColor = kCapRed, .inDrawer = true,
                 .labelSize = 9}),
        control({.type = kKnob, .paramId = kReproHf, .center = {620, 388}, .size = 20,
                 .valueLabels = ui::scaleLabels(kParams[kReproHf], 4),
                 .formatter = ui::formatSignedDb, .capColor = kCapRed, .inDrawer = true,
                 .labelSize = 9}),
        control({.type = kKnob, .paramId = kMix, .center = {735, 388}, .size = 22,
                 .formatter = ui::formatPercent, .capColor = kCapRed, .inDrawer = true,
                 .labelSize = 9}),
        control({.type = kKnob, .paramId = kLevelOut, .center = {845, 388}, .size = 22,
                 .valueLabels = ui::scaleLabels(kParams[kLevelOut], 12),
                 .formatter = ui::formatSignedDb, .capColor = kCapRed, .inDrawer = true,
                 .labelSize = 9}),
    };
    // clang-format on
}

// MACHINE or SPEED as the panel reads it: rounded, halves away from zero, held to 0..2.
int position(float value) {
    const double r = std::round(static_cast<double>(value));
    // NaN needs its own case: clamp would hand it through, and converting it to int is undefined.
    // Infinities are held to 0 or 2, so the result can always index a table of three.
    return std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, 2.0));
}

} // namespace

ui::Theme reelvoTheme() {
    ui::Theme t;
    t.silk = kInk;
    t.accent = 0x8A2A1A;
    t.led = kCapRed;
    t.knobTop = 0x34343A;
    t.knobBottom = 0x060606;
    t.capTop = 0x48484E;
    t.capBottom = 0x111114;
    t.pointer = 0xF4F1EA;
    t.buttonTop = 0x3A3B40;
    t.buttonBottom = 0x111214;
    t.cellLabel = 0xEDEDED;
    // The style for knobs in general; the control table gives REC LEVEL its own, 7.
    t.knobStyle = 5;
    t.fontName = "AvenirNext-Medium";
    t.boldFontName = kDemiBold;
    t.tick = kInk;
    t.minorTicks = 4;
    t.buttonStyle = 1;
    t.valueGlow = false;
    t.pointerLine = false;
    t.tickDots = false;
    t.arcColor = -1;
    t.arcFromKnob = false;
    t.ledGlow = true;
    return t;
}

std::unique_ptr<ui::PanelController> buildReelvoPanel(AudioUnit au) {
    // Both hooks capture these shared pointers by value, so the state lives as long as a hook that
    // uses it and each panel built has its own reels and pictures.
    auto reels = std::make_shared<reelvo_art::Reels>();
    auto layers = std::make_shared<reelvo_art::FaceLayers>();
    auto pc = ui::buildPanel(au, {
                                     .key = reelvo::kIdentity.panelKey,
                                     .meters = ui::meterRests(reelvo::kParams),
                                     .staticHook = reelvo_art::drawStatic,
                                     .dynamicHook =
                                         [reels, layers](ui::PanelController& p) {
                                             reelvo_art::drawFace(p, *reels, layers.get());
                                         },
                                     .controls = reelvoControls(),
                                     .locks = ui::controlLocks(reelvo::kLock),
                                 });
    pc->pollHook = [reels](ui::PanelController& p) {
        using namespace reelvo;
        // The clock function is fetched anew at each poll, so a replacement takes effect at the
        // next one even for a panel already built.
        return reelvo_art::animateReels(*reels, reelvo_art::transportClock()(),
                                        {.machine = p.parameterValue(kMachine),
                                         .speed = p.parameterValue(kSpeed),
                                         .wow = p.parameterValue(kWow),
                                         .tapeLevel = p.parameterValue(kTapeLevel),
                                         .active = p.active});
    };
    return pc;
}

namespace reelvo_art {

namespace {

// Tape speed in panel points per second: machine (studio, master, cassette) times tape speed.
constexpr double kMachineSpeed[] = {140, 110, 90};
// Indexed by SPEED like the row's 7.5, 15 and 30, doubling at each step: the cassette at 30 moves
// 90 * 2 = 180 points per second.
constexpr double kSpeedFactor[] = {0.5, 1, 2};
// Where a rewind ends, equal to the pack a new Reels starts with. The wide gap to kRewindAt keeps
// a finished rewind from setting off the next one.
constexpr double kFullPack = 0.85;
constexpr double kRewindAt = 0.02;

} // namespace

std::function<double()>& transportClock() {
    // One clock for the whole process, made at the first call; assigning through the returned
    // reference changes it for every panel. A replacement should give times above 0, because
    // animateReels takes a lastTime of 0 or less as no previous poll.
    static std::function<double()> clock = [] { return CFAbsoluteTimeGetCurrent(); };
    return clock;
}

bool animateReels(Reels& r, double now, const TransportInputs& in) {
    // The first poll and a clock that has stepped back give no movement. Longer gaps count as 0.1
    // s, so after a 5 s pause in polling the reels go on from where they were instead of jumping.
    const double dt = r.lastTime <= 0 || now < r.lastTime ? 0.0 : std::min(now - r.lastTime, 0.1);
    r.lastTime = now;
    r.totalTime += dt;
    const int machine = position(in.machine);
    const int speed = position(in.speed);

    const double target = in.active ? 1.0 : 0.0;
    const double rate = target > r.run ? 3.5 : 1.5;
    // Covers a share of the remaining distance at each poll: at 60 polls per second about 3.5 / 60
    // = 6% when starting and 2.5% when stopping, so the reels coast down more slowly than they
    // start.
    r.run += std::min(rate * dt, 1.0) * (target - r.run);
    // The easing alone would only approach 0, and a run above 0 asks for a redraw at every poll.
    // From full speed the cut comes after about 4 s.
    if (target == 0 && r.run < 0.002) r.run = 0;

    const float previousDb = r.vuDb;
    // While active the needle takes the level as it is, with no smoothing here; only the fall to
    // the -20 rest is eased.
    if (in.active)
        r.vuDb = in.tapeLevel;
    else
        r.vuDb += std::min(6.0f * static_cast<float>(dt), 1.0f) * (-20.0f - r.vuDb);
    // Counts only when the transport stands still; a turning or rewinding one is redrawn
    // regardless.
    const bool changed = std::fabs(r.vuDb - previousDb) > 0.02f;

    // Comes before the test of `run`, so a rewind that has begun finishes even if the unit goes
    // inactive meanwhile. From 0.02 to 0.85 at a third per second takes about 2.5 s.
    if (r.rewinding) {
        r.pack = std::min(r.pack + dt / 3, kFullPack);
        // Both reels turn backwards, each slower the fuller it is: as the pack goes from 0.02 to
        // 0.85 the supply reel drops from about 1071 to 698 degrees per second while the take-up
        // reel rises from 639 to about 1013.
        r.angleA -= 900 * dt * (1.2 - 0.5 * r.pack);
        r.angleB -= 900 * dt * (0.7 + 0.5 * r.pack);
        if (r.pack >= kFullPack) r.rewinding = false;
        return true;
    }
    if (r.run <= 0) return changed;

    constexpr double kTwoPi = 2 * std::numbers::pi;
    // The two sines below add up to at most 0.08, so a WOW & FLUTTER value of 5 gives 0.5 and
    // sways the speed by no more than 4%.
    const double wow = in.wow * 0.1;
    const double base = kMachineSpeed[machine] * kSpeedFactor[speed] * r.run;
    const double t = r.totalTime;
    const double w =
        base * (1 + wow * (0.06 * std::sin(kTwoPi * 0.8 * t) + 0.02 * std::sin(kTwoPi * 7 * t)));
    const bool cassette = machine == 2;
    const double rA = cassette ? cassettePackRadius(r.pack) : reelPackRadius(r.pack);
    const double rB = cassette ? cassettePackRadius(1 - r.pack) : reelPackRadius(1 - r.pack);
    // Tape speed over pack radius is the turn in radians per second, converted to degrees. Both
    // reels pass the same length of tape, so the one with the smaller radius turns faster.
    r.angleA += dt * w / rA * 180 / std::numbers::pi;
    r.angleB += dt * w / rB * 180 / std::numbers::pi;
    // The pack falls with the tape that has passed. Studio at 15 moves 140 points per second, so
    // going from 0.85 to 0.02 takes 0.83 * 67200 / 140, about 398 s.
    r.pack -= w * dt / 67200;
    if (r.pack <= kRewindAt) r.rewinding = true;
    // Keeps the angles small over long sessions. fmod keeps the sign, so after a rewind they may
    // stay negative for a while, which is the same position on the circle.
    r.angleA = std::fmod(r.angleA, 360);
    r.angleB = std::fmod(r.angleB, 360);
    return true;
}

void drawStatic(ui::PanelController& pc) {
    ui::rack::drawChrome(pc, LOOK, {},
                         {{250, "tape calibration \u00B7 bias"},
                          {500, "head bump \u00B7 repro EQ"},
                          {780, "blend \u00B7 final level (AUTO GAIN off)"}},
                         ui::kEffectPanelHeight);
    ui::textFont("REELVO", "Futura-Bold", {862, 84}, 23, ui::rgb(kInk, 1), 3);
    ui::textFont("ANALOG TAPE", kDemiBold, {862, 106}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    ui::textFont("MACHINE", kDemiBold, {862, 116}, 6.5, ui::rgb(kInkDim, 1), 1.6);
    // The rule is centred on the title at x 862, and its two ends turn 5 points towards the text.
    const plat::Color rule = ui::rgb(kInk, 0.7);
    ui::line({800, 128}, {924, 128}, 1, rule);
    ui::line({800, 128}, {800, 123}, 1, rule);
    ui::line({924, 128}, {924, 123}, 1, rule);
    bracket(kWin.origin.x, kWin.origin.x + kWin.size.width, 302, "MACHINE");
    bracket(kVU.origin.x, kVU.origin.x + kVU.size.width, 302, "TAPE");
    // Centred on x 724, as are the SPEED row and the REC LEVEL knob; move them together.
    bracket(660, 788, 302, "SPEED  \u00B7  IPS");
}

void drawFace(ui::PanelController& pc, const Reels& reels, FaceLayers* layers) {
    ui::rack::drawHeaderDynamic(pc);
    // Read through position() as in animateReels, so the machine pictured is the one whose speed
    // and pack radii drive the reels.
    const int machine = position(pc.parameterValue(reelvo::kMachine));
    drawWindow(reels.angleA, reels.angleB, reels.pack, machine,
               layers ? &layers->transport : nullptr);

    ui::VUStyle style;
    style.casing = 4;
    style.face = 1;
    style.grScale = false;
    // The title is the only part of the style that varies, and it depends on the machine alone.
    // That is why the machine is key enough for the kept pictures; a style field that follows
    // anything else would have to go into the key too.
    style.title = std::string(kStock[machine]);
    style.titleFont = "Futura-Bold";
    style.titleSize = 12;
    style.titleKern = 3;
    style.caption = "REC LEVEL";
    style.boxed = false;
    if (layers) {
        // The casing's drop shadow reaches about 20 points past the meter.
        const auto key = static_cast<std::uint64_t>(machine);
        layers->vuFace.draw(CGRectInset(kVU, -28, -28), key, [&] { ui::drawVUFace(kVU, style); });
        // Drawn directly between the two kept pictures: the needle moves from frame to frame, and
        // it must lie over the face and under the glass.
        ui::drawVUNeedle(kVU, reels.vuDb, style);
        layers->vuGlass.draw(CGRectInset(kVU, -4, -4), key, [&] { ui::drawVUGlass(kVU, style); });
    } else {
        // Without layers the whole meter is painted anew, from the same style and needle value.
        ui::drawVU(kVU, reels.vuDb, style);
    }

    ui::drawLed({862, 290}, pc.active ? 0.9 : 0.0, 0x46D35A, {}, 4.5);
    ui::textFont("POWER", kDemiBold, {862, 305}, 6.5, ui::rgb(kInkDim, 1), 2);
}

} // namespace reelvo_art

} // namespace orv
