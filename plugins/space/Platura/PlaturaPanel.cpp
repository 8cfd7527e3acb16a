/*
 * Builds the plate reverb's panel: its control table, its meters and the hooks that paint it and
 * follow the tail level, all handed to ui::buildPanel. The poll hook and the dynamic hook share
 * one float, which the first passes to sp::follow with the TAIL reading and the second passes to
 * drawDecayWindow. That function reads the current parameters on each call and derives a DecayAxes
 * from pre-delay and decay. Curves, ticks and the pre-delay band get their positions from those
 * axes, so the plot rescales with the settings.
 */
#include "plugins/space/Platura/PlaturaPanel.h"

#include "framework/dsp/HostTempo.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/ParamControls.h"
#include "framework/ui/RackChrome.h"
#include "plugins/space/Platura/PlaturaParams.h"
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
constexpr int kDimInk = 0xA9B8D0;
constexpr int kAccent = 0x9FD4FF;
constexpr int kBlue = 0x7CC4FF;
constexpr int kCurve = 0xDDF0FF;
constexpr int kAmber = 0xF2C46A;
// Lies below both the -66 dB floor of the level bar and the -60 dB start of the glow, so a panel
// at rest shows neither.
constexpr float kRestDb = -72.0f;

const ui::rack::Look LOOK = sp::spaceLook({.plateTop = 0x24467E,
                                           .plateMid = 0x1D3B6C,
                                           .plateBottom = 0x152C54,
                                           .drawerTop = 0x22262C,
                                           .drawerMid = 0x2A2E35,
                                           .drawerBottom = 0x1C1F24,
                                           .inkDim = kDimInk});

// The table size goes to HostTempo::noteIndex along with the raw value, so the index is worked out
// against the same list it then reads. The stepped knob and the window caption both use this,
// which keeps their note names alike.
std::string noteName(float value) {
    const auto& names = platura::kParams[platura::kPreDelayNote].valueStrings;
    return names[HostTempo::noteIndex(value, static_cast<int>(names.size()))];
}

std::string secondsText(float s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 10.0f ? "%.2f s" : "%.1f s", static_cast<double>(s));
    return text;
}

// The panel table; ranges and defaults come from the parameter table.
std::vector<Control> platuraControls() {
    using namespace platura;
    using ui::kKnob;
    using ui::kRadioRow;
    using ui::kSteppedKnob;
    const auto control = [](Control c) { return ui::paramControl(kParams, std::move(c)); };
    // The switch arrives as a float, so it is split at 0.5. The two pre-delay knobs sit at the
    // same centre and size and test this with opposite sense, so one of them shows at a time.
    // Their lambdas hold a copy because they outlive this function.
    const auto synced = [](const ui::PanelController& pc) {
        return pc.parameterValue(kPreDelaySync) >= 0.5f;
    };
    Control sync = control({.type = kRadioRow,
                            .paramId = kPreDelaySync,
                            .center = {424, 80},
                            .size = 0.72,
                            .valueLabels = {"FREE", "SYNC"},
                            .spacing = 1.3});
    sync.label.clear(); // the row has no caption
    // clang-format off
    std::vector<Control> controls = {
        sync,
        control({.type = kKnob, .paramId = kPreDelay, .center = {424, 146}, .size = 24,
                 .valueLabels = {"0", "10", "20", "40", "80", "150", "250"}, .formatter = sp::timeText,
                 .taper = {0, 10, 20, 40, 80, 150, 250}, .labelSize = 8.5,
                 .visible = [synced](const ui::PanelController& pc) { return !synced(pc); }}),
        control({.type = kSteppedKnob, .paramId = kPreDelayNote, .center = {424, 146}, .size = 24,
                 .label = "PRE-DELAY",
                 .valueLabels = {"1/64", "", "1/32", "", "", "1/16", "", "", "1/8", "", "", "1/4", "", "1/2"},
                 .formatter = noteName, .sweep = 135, .labelSize = 8.5, .knobStyle = ui::kKnobSpunCap,
                 .visible = synced}),
        control({.type = kKnob, .paramId = kDecay, .center = {540, 140}, .size = 32,
                 .valueLabels = {".4", "1", "2", "5", "10", "25", "60"}, .formatter = secondsText,
                 .taper = {0.4f, 1, 2, 5, 10, 25, 60}, .labelSize = 9.5}),
        control({.type = kKnob, .paramId = kDamp, .center = {656, 146}, .size = 24,
                 .valueLabels = {"0", "25", "50", "75", "100"}, .formatter = ui::formatPercent,
                 .labelSize = 8.5}),
    };
    // clang-format on
    sp::addSharedControls(controls, kParams,
                          {kLowCut, kHighCut, kWidth, kOutput, kMix, kMod, kFreeze, kAutoGain},
                          0x3F86D8);
    return controls;
}

// The meters the panel reads: every visible meter of the table at its rest value.
std::vector<std::pair<uint32_t, float>> platuraMeters() {
    // The first member of each pair is a parameter index, which is why it can look up the hidden
    // flag in kParams.
    auto meters = ui::meterRests(platura::kParams);
    std::erase_if(meters, [](const auto& m) { return platura::kParams[m.first].hidden; });
    return meters;
}

void drawStatic(ui::PanelController& pc) {
    sp::drawChrome(pc, LOOK, "plate movement", "holds the tail forever");
    sp::drawTitleBlock("PLATURA", "CLASSIC PLATE", "REVERBERATOR", kDimInk);
}

} // namespace

ui::Theme platuraTheme() {
    return sp::spaceTheme({.accent = kAccent,
                           .led = 0x7CC4FF,
                           .buttonTop = 0x24364F,
                           .buttonBottom = 0x0E1724,
                           .cellLabel = 0xE6ECF2});
}

std::unique_ptr<ui::PanelController> buildPlaturaPanel(AudioUnit au) {
    // The TAIL meter as the window shows it, this panel's own.
    auto tail = std::make_shared<float>(kRestDb);
    return ui::buildPanel(
        au, {
                .key = platura::kIdentity.panelKey,
                .meters = platuraMeters(),
                .staticHook = drawStatic,
                .dynamicHook =
                    [tail](ui::PanelController& pc) {
                        ui::rack::drawHeaderDynamic(pc);
                        platura_art::drawDecayWindow(pc, *tail);
                        sp::drawPower(pc, 0x4FA8FF, kDimInk);
                        sp::drawAutoMakeup(pc, platura::kAutoGain, platura::kAutoMakeup, kAccent);
                    },
                .controls = platuraControls(),
                .locks = ui::controlLocks(platura::kLock),
                .pollHook =
                    [tail](ui::PanelController& pc) {
                        // An inactive panel heads for the rest level whatever the meter last read,
                        // so the tail falls away instead of freezing at an old value.
                        const float target =
                            pc.active ? pc.parameterValue(platura::kTail) : kRestDb;
                        return sp::follow(*tail, target, 0.5f, 0.18f);
                    },
            });
}

namespace platura_art {

// Maps seconds to a horizontal position in two linear pieces that meet at tS: 0 to tS fills x0 to
// xS, and tS to tE fills xS to x1. This stretches the short pre-delay and onset beside a decay of
// many seconds. Negative times land on x0 and times past tE on x1.
double DecayAxes::x(double t) const {
    if (t <= tS) return x0 + std::max(t, 0.0) * (xS - x0) / tS;
    return xS + std::min(1.0, (t - tS) / (tE - tS)) * (x1 - xS);
}

// 0 dB sits at y0 and -66 dB at y1, so -33 dB falls halfway. Levels outside that range stick to
// the nearer edge.
double DecayAxes::y(double db) const {
    return y0 + std::clamp(db / -66.0, 0.0, 1.0) * (y1 - y0);
}

// Picks the step from the span after the split, which keeps the ticks few: a span of 2.19 s gives
// 0.5 s steps, and one above 50 s gives 20 s steps.
double DecayAxes::tickStep() const {
    const double span = tE - tS;
    for (const auto& [limit, step] :
         {std::pair{2.5, 0.5}, {5.0, 1.0}, {10.0, 2.0}, {25.0, 5.0}, {50.0, 10.0}})
        if (span <= limit) return step;
    return 20.0;
}

// Starts 7% of the span past the split, then rounds up to a multiple of the step so labels are
// round numbers. With tS 0.08 and tE 2.27 that is 0.23 s, rounded up to 0.5 s.
double DecayAxes::firstTick() const {
    const double step = tickStep();
    return std::ceil((tS + 0.07 * (tE - tS)) / step) * step;
}

DecayAxes decayAxes(CGRect w, double preDelayMs, double decay) {
    DecayAxes a{};
    a.p = preDelayMs * 0.001;
    a.t0 = a.p + 0.003;
    a.tS = std::max(1.35 * a.t0, 0.08);
    a.d = std::max(decay, 0.4);
    // The 1.12 factor keeps the curve's end, t0 + 1.1 x d, inside the axis. The second term holds
    // tE at twice tS or more, so x() never divides by a zero span.
    a.tE = std::max(1.12 * (a.t0 + a.d), 2.0 * a.tS);
    a.x0 = w.origin.x + 14;
    // The right margin leaves room for the level bar, which starts 15 in from the window's edge.
    // The top margin holds the legend and the pre-delay caption, the bottom one the time labels.
    a.x1 = w.origin.x + w.size.width - 26;
    a.xS = a.x0 + 0.34 * (a.x1 - a.x0);
    a.y0 = w.origin.y + 30;
    a.y1 = w.origin.y + w.size.height - 22;
    return a;
}

// Runs along the floor until the pre-delay ends, rises to offsetDb by t0, then falls 60 dB per
// `decay` seconds, or stays level to the right edge when frozen. `decay` must be above zero
// because it is a divisor.
plat::BezierPath decayCurve(const DecayAxes& a, double decay, double offsetDb, bool frozen) {
    plat::BezierPath path;
    path.moveTo({a.x0, a.y1});
    path.lineTo({a.x(a.p), a.y1});
    path.lineTo({a.x(a.t0), a.y(offsetDb)});
    if (frozen) {
        path.lineTo({a.x1, a.y(offsetDb)});
        return path;
    }
    // Stops at 1.1 x decay, where the fall reaches 66 dB, the floor of the axis. Many short
    // segments are needed because x() changes slope at tS, which bends a straight fall in dB.
    for (int i = 1; i <= 80; ++i) {
        const double h = 1.1 * decay * i / 80;
        path.lineTo({a.x(a.t0 + h), a.y(offsetDb - 60 * h / decay)});
    }
    return path;
}

std::string splitLabel(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
    return text;
}

std::string preDelayCaption(bool sync, float note, float ms) {
    return sync ? "PRE " + noteName(note) + " \u00B7 " + sp::timeText(ms)
                : "PRE " + sp::timeText(ms);
}

std::string decayLegend(bool frozen, float decay) {
    if (frozen) return "FREEZE  \u221E";
    char text[32];
    std::snprintf(text, sizeof text, decay < 10 ? "%.1f s" : "%.0f s", static_cast<double>(decay));
    return text;
}

void drawDecayWindow(const ui::PanelController& pc, float tail) {
    using namespace platura;
    const CGRect W = sp::kWindow;
    sp::drawWindowFrame(W, 0x0B1424, 0x2C4C80, 0x0C1A30, 0x040A14);
    ui::clipped(plat::BezierPath::roundedRect(W, 7, 7), [&] {
        const bool sync = pc.parameterValue(kPreDelaySync) >= 0.5f;
        const bool frozen = pc.parameterValue(kFreeze) >= 0.5f;
        // When synced, the time comes from kPreDelayTime rather than the knob, so axes, band and
        // caption follow the time in use.
        const float ms = pc.parameterValue(sync ? kPreDelayTime : kPreDelay);
        const float decay = pc.parameterValue(kDecay);
        const float damp = pc.parameterValue(kDamp);
        const DecayAxes a = decayAxes(W, ms, decay);
        const plat::Color label = ui::rgb(kDimInk, 0.75);
        const double labelY = a.y1 + 10;

        for (int k = 0; k <= 5; ++k) {
            const double y = a.y0 + k * (a.y1 - a.y0) / 5.5;
            ui::line({a.x0, y}, {a.x1, y}, 0.5, ui::rgb(kBlue, k == 0 ? 0.2 : 0.09));
        }

        plat::BezierPath split;
        split.moveTo({a.xS, a.y0 - 6});
        split.lineTo({a.xS, a.y1});
        split.lineDash = {2, 3};
        ui::stroke(split, ui::rgb(kBlue, 0.35), 0.8);
        ui::textFont("0", kMedium, {a.x0, labelY}, 7, label, 0.4);
        ui::textFont(splitLabel(a.tS), kMedium, {a.xS, labelY}, 7, label, 0.4);

        const double step = a.tickStep();
        for (double t = a.firstTick(); t < a.tE; t += step) {
            const double x = a.x(t);
            ui::line({x, a.y0}, {x, a.y1}, 0.5, ui::rgb(kBlue, 0.09));
            // A tick too near the right edge or the split label keeps its line but loses its text,
            // so labels don't overlap.
            if (x < a.x1 - 8 && x > a.xS + 30) {
                char text[32];
                std::snprintf(text, sizeof text, step < 1 ? "%.1f s" : "%.0f s", t);
                ui::textFont(text, kMedium, {x, labelY}, 7, label, 0.4);
            }
        }

        // Below half a millisecond the band would be too thin to read, so only the caption
        // remains.
        if (a.p > 0.0005) {
            const double xp = a.x(a.p);
            ui::fill(plat::BezierPath::rect(CGRectMake(a.x0, a.y0, xp - a.x0, a.y1 - a.y0)),
                     ui::rgb(kAmber, 0.13));
            ui::line({xp, a.y0}, {xp, a.y1}, 1, ui::rgb(kAmber, 0.8));
        }
        ui::textFont(preDelayCaption(sync, pc.parameterValue(kPreDelayNote), ms), kDemiBold,
                     {(a.x0 + a.x1) / 2, a.y0 - 9}, 7.5, ui::rgb(kAmber, 1), 0.8);

        // Scales the fill with the tail level: -60 dB gives 0, -33 dB 0.5 and -6 dB 1. An inactive
        // panel drops to 0 at once, without waiting for the stored level to fall.
        const double glow = pc.active ? std::clamp((tail + 60.0) / 54.0, 0.0, 1.0) : 0.0;
        const plat::BezierPath curve = decayCurve(a, a.d, 0, frozen);
        plat::BezierPath area = curve;
        // Drops from the curve's last point to the floor. The path began on the floor at x0, so
        // closing it runs back along the base.
        area.lineTo({frozen ? a.x1 : a.x(1.1 * a.d + a.t0), a.y1});
        area.closePath();
        ui::fillLinear(
            area,
            plat::Gradient(ui::rgb(kBlue, 0.1 + 0.42 * glow), ui::rgb(kBlue, 0.02 + 0.1 * glow)),
            -90);
        if (!frozen) {
            // The dashed curve stands for the damped highs: at 50% damping it starts at -7.5 dB
            // and decays in 0.64 of the time. It is left out when frozen, as nothing decays then.
            plat::BezierPath hf =
                decayCurve(a, a.d * (1 - 0.72 * damp / 100), -3 - 9 * damp / 100.0, false);
            hf.lineDash = {3, 2.5};
            ui::stroke(hf, ui::rgb(kBlue, 0.55), 1);
        }
        ui::stroke(curve, ui::rgb(kCurve, 0.95), 1.6);

        const double barX = W.origin.x + W.size.width - 15;
        ui::fill(plat::BezierPath::rect(CGRectMake(barX, a.y0, 5, a.y1 - a.y0)),
                 plat::Color::black(0.45));
        // Covers the same 66 dB as the plot's vertical axis, so the top of the bar lines up with
        // the matching level on the grid.
        const double f = std::clamp((tail + 66.0) / 66.0, 0.0, 1.0);
        if (pc.active && f > 0) {
            const double h = f * (a.y1 - a.y0);
            ui::fillLinear(plat::BezierPath::rect(CGRectMake(barX, a.y1 - h, 5, h)),
                           plat::Gradient(ui::rgb(kCurve, 0.7), ui::rgb(kBlue, 0.7)), -90);
        }

        const double legendY = W.origin.y + 11;
        ui::textFont("DECAY", kDemiBold, {a.x0 + 22, legendY}, 7.5, ui::rgb(kDimInk, 1), 2);
        ui::textFont(decayLegend(frozen, decay), kDemiBold, {a.x1 - 34, legendY}, 9,
                     ui::rgb(kAccent, 1), 1);
        ui::textFont("TAIL", kDemiBold, {barX + 2.5, legendY}, 6, ui::rgb(kDimInk, 1), 0.8);
    });
    // Drawn last and outside the clip, so the glass lies over everything in the window.
    sp::drawWindowGlass(W);
}

} // namespace platura_art

} // namespace orv
