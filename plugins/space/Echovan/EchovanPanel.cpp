/*
 * Builds the delay's panel: the control table, the static chrome and the echo window. The poll
 * hook eases the ECHO and DUCK GR readings into one shared Shown, and the dynamic hook draws the
 * window from it. Each draw derives the repeats afresh from the parameters: repeatLoss turns
 * FEEDBACK into dB per repeat, echoTaps turns that and the two line times into bars, and
 * drawEchoWindow scales its time axis to the last of them. The tap pattern is therefore computed
 * from settings, while the glow, the ducking and the OUT strip follow the meters.
 */
#include "plugins/space/Echovan/EchovanPanel.h"

#include "framework/dsp/HostTempo.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/space/Echovan/EchovanParams.h"
#include "plugins/space/SpacePanel/SpacePanel.h"

#include <AppKit/Gradient.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {

using ui::Control;
namespace sp = space_panel;

namespace {

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr const char* kMedium = "AvenirNext-Medium";
constexpr int kDimInk = 0xA6C4C2;
constexpr int kAccent = 0x9BEFE4;
constexpr int kTeal = 0x5FE0D2;
// Fills the left repeats; the right ones use kAccent, so the two sides differ in colour as well as
// in direction.
constexpr int kLeftBar = 0xDDFBF6;
constexpr int kAmber = 0xF2C46A;
// Equals the ECHO meter's minimum and Shown's starting value. It lies below the bottom of both the
// glow (-60 dB) and the OUT strip (-66 dB), so a panel at rest shows neither.
constexpr float kRestDb = -72.0f;

const ui::rack::Look LOOK = sp::spaceLook({.plateTop = 0x1F5257,
                                           .plateMid = 0x19464B,
                                           .plateBottom = 0x12363B,
                                           .drawerTop = 0x22272A,
                                           .drawerMid = 0x2A3033,
                                           .drawerBottom = 0x1C2023,
                                           .inkDim = kDimInk});

// Takes the name from the parameter table's own strings, so the NOTE knob and the window caption
// read alike.
std::string noteName(float value) {
    const auto& names = echovan::kParams[echovan::kNote].valueStrings;
    return names[HostTempo::noteIndex(value, static_cast<int>(names.size()))];
}

// TIME and NOTE sit at the same centre, so this and noteVisible must stay exact opposites: one
// knob shows at a time, switched at SYNC 0.5.
bool timeVisible(const ui::PanelController& pc) {
    return pc.parameterValue(echovan::kSync) < 0.5f;
}
bool noteVisible(const ui::PanelController& pc) {
    return !timeVisible(pc);
}

// The panel table; ranges and defaults come from the parameter table.
std::vector<Control> echovanControls() {
    using namespace echovan;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // The rows have no caption.
    const auto row = [&](Control c) {
        Control r = control(std::move(c));
        // Cleared after control() has run, so that whatever label the table supplies is dropped
        // too.
        r.label.clear();
        return r;
    };
    // clang-format off
    std::vector<Control> controls = {
        row({.type = kRadioRow, .paramId = kSync, .center = {368, 80}, .size = 0.72,
             .valueLabels = {"FREE", "SYNC"}, .spacing = 1.3}),
        control({.type = kKnob, .paramId = kTime, .center = {368, 146}, .size = 24,
                 .valueLabels = {"1", "10", "50", "100", "250", "500", "1s", "2s"},
                 .formatter = sp::timeText, .taper = {1, 10, 50, 100, 250, 500, 1000, 2000},
                 .labelSize = 8.5, .visible = timeVisible}),
        control({.type = kSteppedKnob, .paramId = kNote, .center = {368, 146}, .size = 24,
                 .label = "TIME",
                 .valueLabels = {"1/64", "", "1/32", "", "", "1/16", "", "", "1/8", "", "", "1/4", "",
                                 "", "1/2", "", "1/1"},
                 .formatter = noteName, .sweep = 135, .labelSize = 8.5, .knobStyle = ui::kKnobSpunCap,
                 .visible = noteVisible}),
        row({.type = kRadioRow, .paramId = kMode, .center = {474, 80}, .size = 0.72,
             .valueLabels = {"STEREO", "PING-PONG"}, .spacing = 2.5}),
        control({.type = kKnob, .paramId = kOffset, .center = {474, 146}, .size = 20,
                 .valueLabels = {"-50", "-25", "0", "+25", "+50"},
                 .formatter = echovan_art::offsetText, .bipolar = true, .labelSize = 8.5}),
        control({.type = kKnob, .paramId = kFeedback, .center = {592, 140}, .size = 32,
                 .valueLabels = {"0", "25", "50", "75", "100"}, .formatter = ui::formatPercent,
                 .labelSize = 9.5}),
        control({.type = kKnob, .paramId = kDuck, .center = {712, 146}, .size = 24,
                 .valueLabels = {"0", "25", "50", "75", "100"}, .formatter = ui::formatPercent,
                 .labelSize = 8.5}),
    };
    // clang-format on
    sp::addSharedControls(controls, kParams,
                          {kLowCut, kHighCut, kWidth, kOutput, kMix, kMod, kFreeze, kAutoGain},
                          0x2FB3A6);
    return controls;
}

void drawStatic(ui::PanelController& pc) {
    sp::drawChrome(pc, LOOK, "slow time drift", "repeats the echoes forever");
    sp::drawTitleBlock("ECHOVAN", "CLEAN DIGITAL", "STEREO DELAY", kDimInk);
}

} // namespace

ui::Theme echovanTheme() {
    return sp::spaceTheme({.accent = kAccent,
                           .led = kTeal,
                           .buttonTop = 0x1F3F43,
                           .buttonBottom = 0x0B1A1C,
                           .cellLabel = 0xE4F0EE});
}

// Both hooks capture the same shared pointer by value, which keeps the smoothed readings alive as
// long as either hook exists and separate for each panel built.
std::unique_ptr<ui::PanelController> buildEchovanPanel(AudioUnit au) {
    // The ECHO and DUCK GR meters as the window shows them, this panel's own.
    auto shown = std::make_shared<echovan_art::Shown>();
    return ui::buildPanel(
        au, {
                .key = echovan::kIdentity.panelKey,
                .meters = ui::meterRests(echovan::kParams),
                .staticHook = drawStatic,
                .dynamicHook =
                    [shown](ui::PanelController& pc) {
                        ui::rack::drawHeaderDynamic(pc);
                        echovan_art::drawEchoWindow(pc, *shown);
                        sp::drawPower(pc, 0x36D1C2, kDimInk);
                        sp::drawAutoMakeup(pc, echovan::kAutoGain, echovan::kAutoMakeup, kAccent);
                    },
                .controls = echovanControls(),
                .locks = ui::controlLocks(echovan::kLock),
                .pollHook =
                    [shown](ui::PanelController& pc) {
                        // An inactive unit is given rest values as targets, so the readings glide
                        // back to rest instead of holding the last meter value.
                        const float echo = pc.active ? pc.parameterValue(echovan::kEcho) : kRestDb;
                        const float duck = pc.active ? pc.parameterValue(echovan::kDuckGr) : 0.0f;
                        // Both follow calls are finished before the results are combined; calling
                        // them inside the || would skip the duck reading whenever the echo had
                        // moved.
                        const bool echoMoved = sp::follow(shown->echo, echo, 0.5f, 0.18f);
                        // A deepening reduction follows fast, its recovery slower.
                        const bool duckMoved = sp::follow(shown->duck, duck, 0.2f, 0.5f);
                        return echoMoved || duckMoved;
                    },
            });
}

namespace echovan_art {

// Feedback is an amplitude ratio, hence 20 log10: 50 percent loses about 6 dB per repeat, 75
// percent about 2.5 dB. The 0.001 floor keeps the logarithm away from zero.
double repeatLoss(bool frozen, double feedback) {
    if (frozen) return 0;
    const double f = feedback / 100;
    return f > 0.001 ? -20 * std::log10(f) : 99;
}

// Counts the repeats needed to fall 48 dB, plus one, held to 4 to 16. A loss of 6.02 dB gives
// ceil(7.97) = 8, so 9 repeats; 99 dB gives 4; a frozen loss of 0 is raised to 0.5 for the
// division and gives 16. Stereo returns two taps per repeat, ping-pong one.
std::vector<Tap> echoTaps(bool pingPong, double loss, double timeL, double timeR) {
    const int c = static_cast<int>(std::ceil(48 / std::max(0.5, loss)));
    const int n = c < 3 ? 4 : std::min(c, 15) + 1;
    std::vector<Tap> taps;
    double t = 0;
    for (int i = 0; i < n; ++i) {
        const auto level = static_cast<float>(-loss * i);
        if (pingPong) {
            // Each bounce adds the time of the side it lands on. With 375 ms left and 395 ms right
            // the taps fall at 375 L, 770 R and 1145 L, whereas stereo has 375 and 750 on the
            // left, 395 and 790 on the right.
            t += i % 2 == 0 ? timeL : timeR;
            taps.push_back({static_cast<float>(t), i % 2, level});
        } else {
            taps.push_back({static_cast<float>((i + 1) * timeL), 0, level});
            taps.push_back({static_cast<float>((i + 1) * timeR), 1, level});
        }
    }
    return taps;
}

std::string echoCaption(bool sync, float note, float timeL, float timeR) {
    std::string caption =
        sync ? noteName(note) + " \u00B7 " + sp::timeText(timeL) : sp::timeText(timeL);
    // A smaller difference would round to zero in the whole-millisecond text, so it is left out.
    // Times of 375 and 387 ms add "R +12 ms".
    if (std::fabs(timeR - timeL) >= 0.5f) {
        char text[32];
        std::snprintf(text, sizeof text, "  \u00B7  R %+.0f ms",
                      static_cast<double>(timeR - timeL));
        caption += text;
    }
    return caption;
}

std::string offsetText(float ms) {
    char text[32];
    std::snprintf(text, sizeof text, "R %+.0f ms", static_cast<double>(ms));
    return text;
}

// Left bars grow up from the centre line and right bars down, on a shared time axis. Drawing order
// matters: the grid goes under the bars, and the glass goes on last, outside the clip.
void drawEchoWindow(const ui::PanelController& pc, const Shown& shown) {
    using namespace echovan;
    const CGRect W = sp::kWindow;
    sp::drawWindowFrame(W, 0x081A1C, 0x24585C, 0x0A2226, 0x030B0D);
    ui::clipped(plat::BezierPath::roundedRect(W, 7, 7), [&] {
        const bool sync = pc.parameterValue(kSync) >= 0.5f;
        const bool frozen = pc.parameterValue(kFreeze) >= 0.5f;
        const bool pingPong = pc.parameterValue(kMode) >= 0.5f;
        // The time meters can read 0. The 1 ms floor keeps the axis length T above zero, which xOf
        // divides by.
        const float tL = std::max(1.0f, pc.parameterValue(kTimeL));
        const float tR = std::max(1.0f, pc.parameterValue(kTimeR));
        const double duckDb = pc.active ? shown.duck : 0.0;
        const std::vector<Tap> taps =
            echoTaps(pingPong, repeatLoss(frozen, pc.parameterValue(kFeedback)), tL, tR);
        double longest = 0;
        for (const Tap& tap : taps)
            longest = std::max(longest, double(tap.timeMs));
        // The spare 7 percent puts the last repeat at about 93 percent of the width, clear of the
        // right edge.
        const double T = 1.07 * longest;

        const double x0 = W.origin.x + 16, x1 = W.origin.x + W.size.width - 26;
        const double y0 = W.origin.y + 30, y1 = W.origin.y + W.size.height - 22;
        const double ym = (y0 + y1) / 2, H = (y1 - y0) / 2 - 3;
        const auto xOf = [&](double t) { return x0 + std::clamp(t / T, 0.0, 1.0) * (x1 - x0); };
        // Linear in dB over a 60 dB range: 0 dB fills the half height H, -30 dB half of it, and
        // -60 dB or less nothing.
        const auto heightOf = [&](double db) { return std::clamp(db / 60 + 1, 0.0, 1.0) * H; };

        const auto levelLine = [&](double y, double width, double alpha) {
            plat::BezierPath p;
            p.moveTo({x0, y});
            p.lineTo({x1, y});
            p.lineCap = plat::LineCap::Round;
            ui::stroke(p, ui::rgb(kTeal, alpha), width);
        };
        levelLine(ym - H, 0.5, 0.16);
        levelLine(ym + H, 0.5, 0.16);
        for (double db : {-12.0, -24.0, -36.0, -48.0}) {
            levelLine(ym - heightOf(db), 0.5, 0.07);
            levelLine(ym + heightOf(db), 0.5, 0.07);
        }
        levelLine(ym, 0.8, 0.35);

        const plat::Color label = ui::rgb(kDimInk, 0.75);
        ui::textFont("0", kMedium, {x0, y1 + 10}, 7, label, 0.4);
        // Picks the smallest step that splits the axis into at most five parts. For T = 6420 ms,
        // 1000 gives 6.4 and is refused, 2000 gives 3.2 and is taken. The initial 20000 remains
        // for axes beyond 50 s.
        double step = 20000;
        for (double s : {10.0, 25.0, 50.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
            if (T / s <= 5) {
                step = s;
                break;
            }
        if (T > step)
            for (double t = step; t < T; t += step) {
                const double x = xOf(t);
                ui::line({x, y0}, {x, y1}, 0.5, ui::rgb(kTeal, 0.07));
                // The grid line is still drawn near the right edge; only its text is dropped for
                // want of room.
                if (x < x1 - 10)
                    ui::textFont(sp::timeText(static_cast<float>(t)), kMedium, {x, y1 + 10}, 7,
                                 label, 0.4);
            }
        ui::textFont("L", kDemiBold, {x0 - 8, ym - H / 2}, 7, ui::rgb(kDimInk, 1), 0.5);
        ui::textFont("R", kDemiBold, {x0 - 8, ym + H / 2}, 7, ui::rgb(kDimInk, 1), 0.5);

        // The live echo level brightens the bars: -60 dB gives 0, -33 dB a half, -6 dB and above
        // full.
        const double glow = pc.active ? std::clamp((shown.echo + 60.0) / 54.0, 0.0, 1.0) : 0.0;
        const auto bar = [&](double x, int channel, double h) {
            return CGRectMake(x - 1.6, channel == 0 ? ym - h : ym, 3.2, h);
        };
        // The amber pair at time zero stands for the dry signal, at full height on both sides.
        ui::fill(plat::BezierPath::roundedRect(bar(x0, 0, H), 1.4, 1.4), ui::rgb(kAmber, 0.85));
        ui::fill(plat::BezierPath::roundedRect(bar(x0, 1, H), 1.4, 1.4), ui::rgb(kAmber, 0.85));
        for (const Tap& tap : taps) {
            if (tap.levelDb < -60 || tap.timeMs > T) continue;
            const double x = xOf(tap.timeMs);
            // While ducking exceeds half a dB, an outline keeps the unducked height visible around
            // the shortened bar.
            if (duckDb < -0.5)
                ui::stroke(plat::BezierPath::roundedRect(bar(x, tap.channel, heightOf(tap.levelDb)),
                                                         1.4, 1.4),
                           ui::rgb(kTeal, 0.35), 0.6);
            // Gains multiply, so their dB add: a repeat at -12 dB ducked by 6 dB is drawn at -18
            // dB, or 0.7 H.
            const double h = heightOf(duckDb + tap.levelDb);
            ui::fill(plat::BezierPath::roundedRect(bar(x, tap.channel, h), 1.4, 1.4),
                     ui::rgb(tap.channel == 0 ? kLeftBar : kAccent, 0.45 + 0.55 * glow));
            // The bright cap marks the bar's outer end, the top on the left channel and the bottom
            // on the right. Bars of 2 points or less go without, as the cap would cover most of
            // them.
            if (h > 2)
                ui::fill(plat::BezierPath::rect(CGRectMake(
                             x - 1.6, tap.channel == 0 ? ym - h : ym + h - 1.2, 3.2, 1.2)),
                         plat::Color::white(0.25 + 0.6 * glow));
        }

        const double barX = W.origin.x + W.size.width - 15;
        ui::fill(plat::BezierPath::rect(CGRectMake(barX, y0, 5, y1 - y0)),
                 plat::Color::black(0.45));
        // The strip maps -66 to 0 dB onto its full height and fills from the bottom; readings
        // above 0 dB stay at full.
        const double e = std::clamp((shown.echo + 66.0) / 66.0, 0.0, 1.0);
        if (pc.active && e > 0) {
            const double h = e * (y1 - y0);
            ui::fillLinear(plat::BezierPath::rect(CGRectMake(barX, y1 - h, 5, h)),
                           plat::Gradient(ui::rgb(kLeftBar, 0.7), ui::rgb(kTeal, 0.7)), -90);
        }

        ui::textFont(echoCaption(sync, pc.parameterValue(kNote), tL, tR), kDemiBold,
                     {(x0 + x1) / 2, y0 - 9}, 7.5, ui::rgb(kAmber, 1), 0.8);
        const double legendY = W.origin.y + 11;
        ui::textFont("ECHO", kDemiBold, {W.origin.x + 26, legendY}, 7.5, ui::rgb(kDimInk, 1), 2);
        ui::textFont(frozen     ? "FREEZE  \u221E"
                     : pingPong ? "PING-PONG"
                                : "STEREO",
                     kDemiBold, {x1 - 34, legendY}, 8.5, ui::rgb(kAccent, 1), 1);
        ui::textFont("OUT", kDemiBold, {barX + 2.5, legendY}, 6, ui::rgb(kDimInk, 1), 0.8);
        // The same threshold as the outlines, so text and outlines appear together and the rounded
        // figure starts at -1.
        if (duckDb < -0.5) {
            char text[32];
            std::snprintf(text, sizeof text, "DUCK %.0f dB", duckDb);
            ui::textFont(text, kDemiBold, {x1 - 30, y1 - 6}, 7, ui::rgb(kAmber, 1), 0.6);
        }
    });
    sp::drawWindowGlass(W);
}

} // namespace echovan_art

} // namespace orv
