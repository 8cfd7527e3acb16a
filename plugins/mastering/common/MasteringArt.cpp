/*
 * Draws meters, read-outs, brackets and a lamp straight from the values passed in, keeping nothing
 * between calls. One linear scale from -30 to 0 dB ties the meter together: segment thresholds,
 * glow height, peak lines, tick labels and the ceiling mark all follow it, so they line up.
 * Painting order matters, as later shapes cover earlier ones. Coordinates grow downward, so a
 * higher level has a smaller y.
 */
#include "plugins/mastering/common/MasteringArt.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"

#include <AppKit/BezierPath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::mastering_art {

namespace {

constexpr double kBracketTop = 297;
constexpr double kBracketY = 302;
constexpr double kBracketAlpha = 0.7;
// Size and kerning serve both to measure a section caption and to draw it; the gap in the bracket
// fits only while both uses agree.
constexpr double kCaptionSize = 8;
constexpr double kCaptionKern = 2;
constexpr int kMarkColour = 0xFFB347;

} // namespace

// Only the plate gradient and the drawer ink vary between callers; a change to any other value
// here reaches every panel using this look.
ui::rack::Look darkLook(int plateTop, int plateMid, int plateBottom, int ink) {
    return {
        .plateTop = plateTop,
        .plateMid = plateMid,
        .plateBottom = plateBottom,
        .plateStrength = 0.9,
        .bezel = {0xE6E8EB, 0x8E9196, 0x4C5055, 0x72767B, 0xC2C5C9},
        .drawerTop = 0x2E3034,
        .drawerMid = 0x34373B,
        .drawerBottom = 0x26282C,
        .drawerStrength = 1.0,
        .ink = ink,
        .inkDim = 0xB9BDC4,
        .rimAlpha = 0.14,
        .shadeAlpha = 0.34,
    };
}

// Starts from the effect theme, so whatever is not set here keeps that theme's value.
ui::Theme darkTheme() {
    ui::Theme t = ui::effectTheme();
    t.pointer = 0xF6F0E6;
    t.cellLabel = 0xF0E6D8;
    t.tick = 0xE8DCCB;
    t.minorTicks = 4;
    t.pointerLine = true;
    t.ledGlow = true;
    return t;
}

// The threshold is the middle of the segment's 30/44 dB slice: segment 1 lights at about -29.66 dB
// and segment 44 at about -0.34 dB.
double segmentLevelDb(int segment) {
    return (segment - 0.5) * 30.0 / kSegments - 30.0;
}

// -15 dB gives 0.5 and +6 dB gives 1. NaN is caught first because clamp would let it through into
// the drawing coordinates.
double scaleFraction(double db) {
    const double f = (db + 30.0) / 30.0;
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

// The bounds are exclusive, so exactly -1 dB takes the over4 colour. On the 44 segments this gives
// over1 to 44 alone, over4 to 39-43 and over12 to 27-38. NaN fails each test and falls to under12.
int segmentColour(const LedPalette& p, double db) {
    if (db > -1) return p.over1;
    if (db > -4) return p.over4;
    if (db > -12) return p.over12;
    return p.under12;
}

void drawLedMeter(CGRect rect, const LedReading& r, const LedPalette& p) {
    ui::shadowed(1, 5, 0.6, [&] {
        ui::fillLinear(plat::BezierPath::roundedRect(rect, 7, 7),
                       ui::rgbStops({{p.bezelTop, 0}, {p.bezelMid, 0.5}, {p.bezelBottom, 1}}), -90);
    });
    const CGRect well = CGRectInset(rect, 3, 3);
    const plat::BezierPath wellPath = plat::BezierPath::roundedRect(well, 5, 5);
    ui::fillLinear(wellPath, plat::Gradient(ui::rgb(p.wellTop, 1), ui::rgb(p.wellBottom, 1)), -90);

    // The 12 points above leave room for the top label, the 18 below for the L and R legends. A
    // rect 168 high has a well of 162, a span of 132 and a pitch of 3, hence bars 1.8 high with
    // 1.2 between them.
    const double top = well.origin.y + 12;
    const double bottom = well.origin.y + well.size.height - 18;
    const double span = bottom - top;
    const double pitch = span / kSegments;
    const double columns[2] = {well.origin.x + 9, well.origin.x + 21};
    const float levels[2] = {r.levelL, r.levelR};
    const float peaks[2] = {r.peakL, r.peakR};

    ui::clipped(wellPath, [&] {
        for (int c = 0; c < 2; ++c) {
            const double x = columns[c];
            for (int i = 1; i <= kSegments; ++i) {
                // One threshold decides both lighting and colour, so a segment's colour depends on
                // its place and not on the current level. Unlit segments stay faintly visible.
                const double q = segmentLevelDb(i);
                ui::fill(
                    plat::BezierPath::rect(CGRectMake(x, bottom - i * pitch + 0.6, 7, pitch - 1.2)),
                    ui::rgb(segmentColour(p, q), levels[c] >= q ? 0.95 : 0.07));
            }
            // The glow follows the level continuously, while the bars step; its edge reaches the
            // middle of a bar just as that bar lights.
            const double lit = scaleFraction(levels[c]) * span;
            ui::fillLinear(plat::BezierPath::rect(CGRectMake(x - 3, bottom - lit, 13, lit)),
                           plat::Gradient(ui::rgb(p.glow, p.glowAlpha), ui::rgb(p.glow, 0)), -90);
            // A peak at or below -30 dB rests on the bottom line, and one above 0 dB stays at the
            // top.
            const double y = bottom - scaleFraction(peaks[c]) * span;
            ui::fill(plat::BezierPath::rect(CGRectMake(x, y - 0.8, 7, 1.6)),
                     ui::rgb(segmentColour(p, peaks[c]), 1));
        }
        // The scale and the mark are placed from the left column: ticks start 4 points right of
        // the second column, and the mark's line crosses both.
        const double x = columns[0];
        for (int db : {0, -6, -12, -20, -30}) {
            const double y = bottom - scaleFraction(db) * span;
            ui::line({x + 23, y}, {x + 26, y}, 0.6, ui::rgb(p.ink, 0.8));
            char label[16];
            std::snprintf(label, sizeof label, "%g", static_cast<double>(db));
            ui::textFont(label, kMedium, {x + 35, y}, 6, ui::rgb(p.ink, 1), 0.3);
        }
        const double y = bottom - scaleFraction(r.markDb) * span;
        ui::line({x - 3, y}, {x + 22, y}, 1, ui::rgb(kMarkColour, 0.95));
        plat::BezierPath mark;
        mark.moveTo({x - 7, y - 3.5});
        mark.lineTo({x - 2, y});
        mark.lineTo({x - 7, y + 3.5});
        mark.closePath();
        ui::fill(mark, ui::rgb(kMarkColour, 1));
        ui::fillLinear(plat::BezierPath::rect(CGRectMake(well.origin.x, well.origin.y,
                                                         well.size.width, 0.35 * well.size.height)),
                       plat::Gradient(plat::Color::white(0.1), plat::Color::white(0)), -90);
    });
    const double legendY = well.origin.y + well.size.height - 8;
    ui::textFont("L", kDemiBold, {columns[0] + 3.5, legendY}, 6.5, ui::rgb(p.ink, 1), 0.5);
    ui::textFont("R", kDemiBold, {columns[1] + 3.5, legendY}, 6.5, ui::rgb(p.ink, 1), 0.5);
}

// Both forms are five characters wide for values from -99.9 to 999.9, so in a fixed-pitch font
// they sit over the unlit "-88.8": -14 gives "-14.0". Infinite and NaN values show dashes.
std::string readoutText(bool shown, float value) {
    if (!shown || !std::isfinite(value)) return " --.-";
    char s[16];
    std::snprintf(s, sizeof s, "%5.1f", static_cast<double>(value));
    return s;
}

void drawReadout(const Readout& r, const std::string& text) {
    ui::shadowed(1, 3, 0.5, [&] {
        ui::fillLinear(plat::BezierPath::roundedRect(r.window, 4, 4),
                       plat::Gradient(ui::rgb(0x0A0A0B, 1), ui::rgb(0x1C1D20, 1)), -90);
    });
    // The unlit digits go first, with the same font, size, centre and kerning as the lit text, so
    // that the two register.
    ui::textFont("-88.8", "Menlo-Bold", r.centre, r.size, ui::rgb(r.unlit, 0.07), 1.5);
    ui::glow(7, ui::rgb(r.glow, 0.95),
             [&] { ui::textFont(text, "Menlo-Bold", r.centre, r.size, ui::rgb(r.lit, 1), 1.5); });
    ui::textFont(r.caption, kDemiBold, r.captionAt, 6.5, ui::rgb(r.captionInk, 1), 1.6);
}

void sectionBracket(double x0, double x1, std::string_view caption, int colour) {
    const plat::Color ink = ui::rgb(colour, kBracketAlpha);
    const double mid = (x0 + x1) / 2;
    // Half the gap, with 7 points clear on each side of the caption. A caption 46 wide between 100
    // and 200 gives 30, so the line runs 100-120 and 180-200. The span must exceed the caption's
    // width plus 14, or the line pieces turn outward past the ticks.
    const double half = (ui::textWidth(caption, kDemiBold, kCaptionSize, kCaptionKern) + 14) / 2;
    ui::line({x0, kBracketTop}, {x0, kBracketY}, 1, ink);
    ui::line({x1, kBracketTop}, {x1, kBracketY}, 1, ink);
    ui::line({x0, kBracketY}, {mid - half, kBracketY}, 1, ink);
    ui::line({mid + half, kBracketY}, {x1, kBracketY}, 1, ink);
    ui::textFont(caption, kDemiBold, {mid, kBracketY}, kCaptionSize, ui::rgb(colour, 1),
                 kCaptionKern);
}

void titleBracket(double x0, double x1, double y, int colour) {
    const plat::Color ink = ui::rgb(colour, kBracketAlpha);
    ui::line({x0, y}, {x1, y}, 1, ink);
    ui::line({x0, y}, {x0, y - 5}, 1, ink);
    ui::line({x1, y}, {x1, y - 5}, 1, ink);
}

// Only the lamp's brightness follows the active state; the caption is drawn the same either way.
void powerLamp(const ui::PanelController& pc, CGPoint centre, double captionY, int captionInk) {
    ui::drawLed(centre, pc.active ? 0.9 : 0.0, 0x46D35A, {}, 4.5);
    ui::textFont("POWER", kDemiBold, {centre.x, captionY}, 6.5, ui::rgb(captionInk, 1), 2);
}

} // namespace orv::mastering_art
