/*
 * Paints the tape transport as three passes laid over each other: a still ground, the turning
 * reels or cassette packs, and a still front with the glass and the display. drawWindow runs them
 * in that order and clips the middle one to the window's outline. The still passes, and the parts
 * of a reel that look the same at any angle, go through cached layers when the caller supplies
 * them, under keys that name what the picture depends on. Rotation and tape share arrive as
 * arguments with every call, so nothing is remembered here between frames.
 */
#include "plugins/colour/Reelvo/ReelvoArt.h"

#include "framework/ui/Bracket.h"
#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Paint.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Gradient.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orv::reelvo_art {

namespace {

using plat::BezierPath;
using plat::Color;
using ui::rgb;

constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr int kInk = 0x2B241B;
constexpr double kCx = kWin.origin.x + kWin.size.width / 2;  // 218
constexpr double kBottom = kWin.origin.y + kWin.size.height; // 254
// The reel centres lie 98 points either side of kCx (218 - 98 and 218 + 98). windowBack repeats
// both points for its backlight, so a moved reel needs its glow moved too.
constexpr CGPoint kSupply{120, 142};
constexpr CGPoint kTakeUp{316, 142};

// Circles of radius first, first + step, ... below `limit`, stroked.
void windingLines(CGPoint c, double first, double step, double limit, double width,
                  const Color& colour) {
    // The step must be positive, or the radius never reaches the limit and the loop does not end.
    // A first radius at or past the limit draws nothing.
    for (int i = 0;; ++i) {
        const double r = first + step * i;
        if (r >= limit) break;
        ui::stroke(ui::circle(c, r), colour, width);
    }
}

// How many circles windingLines draws.
int windingCount(double first, double step, double limit) {
    // This has to use the same expression and bound as windingLines, because the count keys and
    // sizes the cached picture. With 24, 2.2 and 62 the last circle has radius 61.4 and the count
    // is 18.
    int n = 0;
    while (first + step * n < limit)
        ++n;
    return n;
}

// The square around c reaching r out from it.
CGRect around(CGPoint c, double r) {
    return CGRectMake(c.x - r, c.y - r, 2 * r, 2 * r);
}

// Draws through the layer when there is one, else afresh.
void layered(ui::CachedLayer* layer, CGRect region, std::uint64_t key,
             const std::function<void()>& paint) {
    // The key must change with whatever alters the picture, apart from the region, which is passed
    // beside it.
    if (layer)
        layer->draw(region, key, paint);
    else
        paint();
}

// Reel styles, part of the keys of the reel layers a side shares between machines.
constexpr std::uint64_t kStudioStyle = 1, kMasterStyle = 2;

// A vertical two-colour fill, first colour at the top.
void fillVertical(const BezierPath& path, int top, int bottom) {
    ui::fillLinear(path, plat::Gradient(rgb(top, 1), rgb(bottom, 1)), -90);
}

// The disc of radius R with three windows, annular sectors between r0 and r1 centred on the arc
// angles angle + 120 k, half-width `half` degrees; even-odd, so the windows are holes.
BezierPath flangeOutline(CGPoint c, double R, double r0, double r1, double angle, double half,
                         std::array<BezierPath, 3>* windows = nullptr) {
    BezierPath outline = ui::circle(c, R);
    for (int k = 0; k < 3; ++k) {
        // With angle 0 and half 34 the windows span -34 to 34, 86 to 154 and 206 to 274 degrees,
        // which leaves spokes of 52 degrees between them.
        const double a0 = angle + 120 * k - half, a1 = angle + 120 * k + half;
        BezierPath w;
        // The outer arc runs forward and the inner one back, so that the path goes once round the
        // sector and closePath adds the last straight side.
        w.appendArc(c, r1, a0, a1);
        w.appendArc(c, r0, a1, a0, true);
        w.closePath();
        outline.appendPath(w);
        if (windows) (*windows)[k] = w;
    }
    // A point in a window lies inside both the disc and the sector, an even count, so it stays
    // empty whichever way the arcs were drawn.
    outline.windingRule = plat::WindingRule::EvenOdd;
    return outline;
}

// The point at radius r and dial angle a (degrees, clockwise from twelve o'clock).
CGPoint dial(CGPoint c, double r, double degrees) {
    return ui::polar(c, r, ui::radians(degrees));
}

// The corners must be given in order round the shape; otherwise its sides cross.
BezierPath quad(CGPoint a, CGPoint b, CGPoint c, CGPoint d) {
    BezierPath p;
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.lineTo(d);
    p.closePath();
    return p;
}

BezierPath rounded(CGRect r, double radius) {
    return BezierPath::roundedRect(r, radius, radius);
}

void screw(CGPoint p) {
    ui::fillOval(p, 3, rgb(0xF2F4F7, 1), rgb(0x6E737A, 1), -90);
    ui::line({p.x - 1.8, p.y}, {p.x + 1.8, p.y}, 0.7, rgb(0x2A2C30, 1));
    ui::line({p.x, p.y - 1.8}, {p.x, p.y + 1.8}, 0.7, rgb(0x2A2C30, 1));
}

// The teeth reach from 4.6 to 8.2, between the dark centre at 3.8 and the rim at 10. Six of them
// make the picture repeat every 60 degrees.
void cassetteHub(CGPoint c, double angle) {
    ui::shadowed(1, 2, 0.6, [&] { ui::fillOval(c, 10, rgb(0xFBFAF6, 1), rgb(0xC9C3B5, 1), -90); });
    for (int k = 0; k < 6; ++k)
        ui::line(dial(c, 4.6, angle + 60 * k), dial(c, 8.2, angle + 60 * k), 2, rgb(0x5E584D, 1));
    ui::fillOval(c, 3.8, rgb(0x1A1A1C, 1), rgb(0x050506, 1), -90);
}

void cassettePack(CGPoint c, double fraction) {
    const double P = cassettePackRadius(fraction);
    ui::fillOval(c, P, rgb(0x4A372A, 1), rgb(0x150E09, 1), -90);
    // The lines start at the radius of an empty pack, so at fraction 0 the limit is 12 as well and
    // none is drawn.
    windingLines(c, 12, 2.4, P, 0.3, Color::white(0.06));
    ui::stroke(ui::circle(c, P - 0.6), rgb(0xFFE2B8, 0.3), 0.9);
}

// The tape path and the two reels.
void reelTransport(double angleA, double angleB, double pack, int machine,
                   TransportLayers* layers) {
    // The two shares add up to 1, so the packs' areas keep a constant sum as tape moves across: at
    // pack 0.25 the radii are about 37.3 and 55.0. Pack belongs in 0 to 1; well outside it a
    // square root turns negative.
    const double rA = reelPackRadius(pack), rB = reelPackRadius(1 - pack);
    // kReels has two entries, so machine must be 0 or 1 here; drawWindow sends machine 2 to the
    // cassette instead.
    const Color tape = rgb(kReels[machine].tape, 1);
    // The tape leaves at the pack's lower edge and follows its radius, from y 204 on a full reel
    // to 166 on an empty one. It is drawn before the reels so that they cover its ends.
    ui::line({114, 142 + rA}, {162, 235}, 2.2, tape);
    ui::line({168, 236}, {268, 236}, 2.2, tape);
    ui::line({274, 235}, {322, 142 + rB}, 2.2, tape);
    ReelLayers* supply = layers ? &layers->reels[0] : nullptr;
    ReelLayers* takeUp = layers ? &layers->reels[1] : nullptr;
    if (machine == 1) {
        drawMasterReel(kSupply, 70, rA, angleA, supply);
        drawMasterReel(kTakeUp, 70, rB, angleB, takeUp);
    } else {
        drawReel(kSupply, 70, rA, angleA, kReels[0], supply);
        drawReel(kTakeUp, 70, rB, angleB, kReels[0], takeUp);
    }
}

// The guides and the head block, over the tape.
void guidesAndHeads() {
    drawGuide({168, 230}, 8);
    drawGuide({268, 230}, 8);
    ui::shadowed(1, 3, 0.5, [] {
        fillVertical(rounded(CGRectMake(188, 220, 60, 22), 3), 0x55585E, 0x1E2023);
    });
    constexpr const char* kHeads[] = {"E", "R", "P"};
    for (int i = 0; i < 3; ++i) {
        // The heads start at 194, 212 and 230, which centres the middle one on kCx and leaves 6
        // points of the block at both ends.
        const double x = 194 + 18 * i;
        fillVertical(rounded(CGRectMake(x, 223, 12, 10), 4), 0xF4F5F7, 0x8B9097);
        ui::line({x + 6, 224}, {x + 6, 232}, 0.6, Color::black(0.6));
        ui::textFont(kHeads[i], kDemiBold, {x + 6, 238}, 5.5, rgb(0xC9C2B4, 1), 0.5);
    }
}

// The cassette in three layers: shell and label under the tape window, the packs and hubs
// turning in it, and everything over them.
constexpr double kCassetteLeft = kCx - 150, kCassetteRight = kCassetteLeft + 300;
// With kCx at 218 the shell runs from 68 to 368 and the label from 82 to 354. The tape window, 140
// to 296 across and 132 to 172 down, lies inside the label.
constexpr CGRect kCassetteLabel{{kCassetteLeft + 14, 98}, {272, 84}};
constexpr CGRect kTapeWindow{{kCx - 78, 98 + 34}, {156, 40}};

BezierPath cassetteShell() {
    return rounded(CGRectMake(kCassetteLeft, 88, 300, 160), 9);
}

void cassetteBack() {
    constexpr double L = kCassetteLeft, Rr = kCassetteRight;
    const BezierPath shell = cassetteShell();
    ui::shadowed(3, 10, 0.8, [&] {
        ui::fillLinear(shell, ui::rgbStops({{0x3C3F46, 0}, {0x1E2024, 0.55}, {0x2A2C31, 1}}), -90);
    });
    // The lines run the full width of the shell, so the clip is what keeps their ends off its
    // rounded corners.
    ui::clipped(shell, [&] {
        for (double x : {L + 46, Rr - 46})
            ui::fillOval({x, 222}, 7, Color::white(0.18), Color::white(0.04), -90);
        for (int i = 0; i < 53; ++i)
            ui::line({L, 91.0 + 3 * i}, {Rr, 91.0 + 3 * i}, 0.3, Color::white(0.025));
    });
    ui::stroke(shell, Color::white(0.22), 0.9);

    // Label.
    constexpr CGRect label = kCassetteLabel;
    constexpr double lx = label.origin.x, ly = label.origin.y, lw = label.size.width,
                     lh = label.size.height;
    fillVertical(rounded(label, 4), 0x1C1D21, 0x0B0C0E);
    ui::stroke(rounded(CGRectInset(label, 3, 3), 3), rgb(0xD9B26A, 0.8), 0.7);
    ui::glow(4, rgb(0xD9B26A, 0.6), [&] {
        ui::textFont("REELVO", "Futura-Bold", {lx + 46, ly + 14}, 10, rgb(0xF0D08A, 1), 3);
    });
    ui::textFont("METAL  \u00B7  90", kDemiBold, {lx + lw - 46, ly + 14}, 7.5, rgb(0xD9B26A, 1), 2);
    ui::line({lx + 10, ly + 25}, {lx + lw - 10, ly + 25}, 0.6, rgb(0xD9B26A, 0.7));
    const CGRect badge = CGRectMake(lx + lw - 40, ly + lh - 20, 30, 12);
    fillVertical(rounded(badge, 2), 0xF0D08A, 0xB8893E);
    ui::textFont("IV", "Futura-Bold", {badge.origin.x + 15, badge.origin.y + 6}, 7.5,
                 rgb(0x1A1408, 1), 1);

    // The tape window's dark ground.
    fillVertical(rounded(kTapeWindow, 7), 0x24201C, 0x0A0908);
}

void cassetteMoving(double angleA, double angleB, double pack) {
    const CGRect window = kTapeWindow;
    // The hubs sit at x 176 and 260, 84 points apart. A full and an empty pack need 31 + 12 and
    // two half packs about 47, so the packs do not touch.
    const CGPoint left{window.origin.x + 36, 152},
        right{window.origin.x + window.size.width - 36, 152};
    // A full pack is 62 points across in a window 40 high, so it needs the clip. The hubs come
    // after the packs, which would otherwise hide them.
    ui::clipped(rounded(window, 7), [&] {
        cassettePack(left, pack);
        cassettePack(right, 1 - pack);
        cassetteHub(left, angleA);
        cassetteHub(right, angleB);
    });
}

void cassetteFront() {
    constexpr double L = kCassetteLeft, Rr = kCassetteRight;
    const CGRect window = kTapeWindow;
    const BezierPath windowPath = rounded(window, 7);
    ui::clipped(windowPath, [&] {
        ui::fillLinear(
            BezierPath::rect(CGRectMake(window.origin.x, window.origin.y, window.size.width, 14)),
            plat::Gradient(Color::white(0.16), Color::white(0)), -90);
    });
    ui::stroke(windowPath, Color::white(0.25), 0.8);

    // Head opening, tape and the openings of the front edge.
    const BezierPath opening = quad({L + 48, 248}, {L + 64, 216}, {Rr - 64, 216}, {Rr - 48, 248});
    ui::fillLinear(opening, plat::Gradient(rgb(0x34373D, 1), rgb(0x15161A, 1)), -90);
    ui::stroke(opening, Color::white(0.18), 0.8);
    ui::line({L + 64, 243}, {Rr - 64, 243}, 2.2, rgb(0x6A4A34, 1));
    ui::line({L + 64, 242.2}, {Rr - 64, 242.2}, 0.6, rgb(0xFFE2B8, 0.45));
    // x is the left edge of a hole 24 wide, hence the uneven offsets: the centres fall 50 points
    // either side of kCx.
    for (double x : {kCx - 62, kCx + 38}) {
        const BezierPath hole = BezierPath::rect(CGRectMake(x, 226, 24, 12));
        fillVertical(hole, 0x050506, 0x1E1F22);
        ui::stroke(hole, rgb(0xD8DCE2, 0.7), 0.8);
    }
    fillVertical(BezierPath::rect(CGRectMake(kCx - 12, 226, 24, 12)), 0x0A0A0B, 0x1E1F22);
    fillVertical(BezierPath::rect(CGRectMake(kCx - 6, 232, 12, 5)), 0xB08850, 0x7A5A2E);

    for (CGPoint p : {CGPoint{L + 10, 98}, CGPoint{Rr - 10, 98}, CGPoint{L + 10, 238},
                      CGPoint{Rr - 10, 238}, CGPoint{kCx, 220}})
        screw(p);

    // The slanted sheen starts 40 points left of the shell at its foot, so it is cut to the same
    // outline that cassetteBack filled.
    ui::clipped(cassetteShell(), [&] {
        ui::fillLinear(quad({L + 20, 88}, {L + 120, 88}, {L + 60, 248}, {L - 40, 248}),
                       plat::Gradient(Color::white(0.09), Color::white(0)), 0);
    });
}

BezierPath windowOutline() {
    return rounded(kWin, 10);
}

// Under the moving parts: the window's ground, backlight and floor glow, and the cassette's
// shell and label.
void windowBack(int machine) {
    const BezierPath outline = windowOutline();
    ui::shadowed(1, 6, 0.55, [&] { fillVertical(outline, 0x1E1A16, 0x0A0908); });

    const int G = kBacklight[machine];
    const double s = kBacklightStrength[machine];
    ui::clipped(outline, [&] {
        // The glows reach 110 points, past the window's edge, and rely on the clip around them.
        for (CGPoint p : {CGPoint{120, 142}, CGPoint{316, 142}, CGPoint{kCx, kBottom - 10}})
            ui::fillRadial(
                ui::circle(p, 110),
                ui::stops({{rgb(G, s), 0}, {rgb(G, 0.3 * s), 0.5}, {Color::black(0), 1}}), {0, 0});
        ui::fillLinear(BezierPath::rect(CGRectMake(kWin.origin.x, kBottom - 6, kWin.size.width, 6)),
                       plat::Gradient(rgb(G, 0), rgb(G, 0.35)), -90);
        // The shell depends on neither angle nor pack, so it can be part of this cached pass.
        if (machine == 2) cassetteBack();
    });
}

// Over the moving parts: guides and heads or the cassette's front, the glass, the display, the
// PLAY lamp, the window's edge and its screws.
void windowFront(int machine) {
    const BezierPath outline = windowOutline();
    ui::clipped(outline, [&] {
        if (machine == 2)
            cassetteFront();
        else
            guidesAndHeads();

        ui::fillLinear(quad({kWin.origin.x, kWin.origin.y}, {kWin.origin.x + 150, kWin.origin.y},
                            {kWin.origin.x + 40, kBottom}, {kWin.origin.x, kBottom}),
                       plat::Gradient(Color::white(0.07), Color::white(0)), 0);

        ui::shadowed(1, 2, 0.6, [] {
            fillVertical(rounded(CGRectMake(kCx - 52, 62, 104, 22), 3), 0x070605, 0x1A1410);
        });
        const std::string_view stock = kStock[machine];
        ui::glow(7, rgb(0xFF9A2A, 0.95), [&] {
            ui::textFont(stock, "Menlo-Bold", {kCx, 73}, 14, rgb(0xFFC060, 1), 2);
        });
        // Faint eights stand behind the lettering like unlit segments, one per character: "BL-43T"
        // gets six. The fixed-width font lines them up, and a stock name longer than seven
        // characters would run out of eights.
        ui::textFont(std::string_view("8888888").substr(0, stock.size()), "Menlo-Bold", {kCx, 73},
                     14, rgb(0xFFC060, 0.07), 2);

        const CGPoint lamp = playLampCentre(machine);
        ui::drawLed(lamp, 0.95, 0x46E05A, {}, 4);
        ui::textFont("PLAY", kDemiBold, {lamp.x, lamp.y + 12}, 5.5, rgb(0xCFC6B4, 1), 1.4);
    });

    // Stroked outside the clip, which would cut away the outer half of the line.
    ui::stroke(outline, Color::black(0.6), 1);
    for (CGPoint p : {CGPoint{kWin.origin.x + 10, kWin.origin.y + 10},
                      CGPoint{kWin.origin.x + kWin.size.width - 10, kWin.origin.y + 10},
                      CGPoint{kWin.origin.x + 10, kBottom - 10},
                      CGPoint{kWin.origin.x + kWin.size.width - 10, kBottom - 10}})
        ui::fillOval(p, 2.6, rgb(0xC9CCD1, 1), rgb(0x5E636A, 1), -90);
}

} // namespace

// The cassette's shell begins at y 88, so the reel machines' spot at y 98 would land on it; there
// the lamp moves beside the display, whose left edge is at 166.
CGPoint playLampCentre(int machine) {
    return machine == 2 ? CGPoint{kCx - 74, 69} : CGPoint{kCx, 98};
}

void drawReel(CGPoint c, double R, double P, double angle, const ReelLook& look,
              ReelLayers* layers) {
    ui::fillOval(c, P, rgb(look.packLight, 1), rgb(look.packDark, 1), -90);
    // The key holds the number of circles, not P: the pack shrinks a little each frame, but its
    // lines change just when one appears or goes. For P = 62 the key's low part is 18 and the
    // region reaches 64.6 points out.
    const int windings = windingCount(24, 2.2, P);
    layered(layers ? &layers->windings : nullptr, around(c, 24 + 2.2 * windings + 1),
            kStudioStyle << 32 | static_cast<std::uint64_t>(windings),
            [&] { windingLines(c, 24, 2.2, P, 0.4, Color::black(0.18)); });
    ui::fillRadial(ui::circle(c, P), plat::Gradient(Color::white(0.1), Color::white(0)),
                   {-0.4, -0.5});
    ui::stroke(ui::circle(c, P - 0.8), Color::white(0.28), 1.4);

    const BezierPath flange = flangeOutline(c, R, 0.36 * R, 0.84 * R, angle, 34);
    ui::shadowed(2, 6, 0.6, [&] {
        ui::fillLinear(flange,
                       ui::rgbStops({{look.flange[0], 0},
                                     {look.flange[1], 0.45},
                                     {look.flange[2], 0.7},
                                     {look.flange[3], 1}}),
                       -60);
    });
    // The clip turns with the flange while the cached sheen covers the whole disc and stands
    // still, so the light keeps its place and the windows stay clear.
    ui::clipped(flange, [&] {
        layered(layers ? &layers->sheen : nullptr, around(c, R + 1), kStudioStyle, [&] {
            ui::fillRadial(ui::circle(c, R),
                           ui::stops({{Color::white(0.45), 0}, {Color::white(0), 0.55}}),
                           {-0.55, -0.6});
        });
    });
    ui::stroke(flange, Color::black(0.35), 0.7);

    for (int k = 0; k < 3; ++k)
        ui::fillOval(dial(c, 0.6 * R, angle + 60 + 120 * k), 2.2, rgb(0xD9DCE0, 1),
                     rgb(0x7E838A, 1), -90);
    ui::fillOval(c, 0.24 * R, rgb(0xE8EAEE, 1), rgb(0x8C9097, 1), -90);
    ui::fillOval(c, 0.12 * R, rgb(0x2A2C30, 1), rgb(0x0C0D0F, 1), -90);
    for (int k = 0; k < 3; ++k)
        ui::line(dial(c, 0.12 * R, angle + 120 * k), dial(c, 0.2 * R, angle + 120 * k), 2.2,
                 rgb(0x2A2C30, 1));
}

void drawMasterReel(CGPoint c, double R, double P, double angle, ReelLayers* layers) {
    ui::fillOval(c, P, rgb(0x2C2A28, 1), rgb(0x050404, 1), -90);
    // An empty pack has radius 24, below the first line at 26, and gets no circles; a full one at
    // 62 gets 12, the last at 59.
    const int windings = windingCount(26, 3, P);
    layered(layers ? &layers->windings : nullptr, around(c, 26 + 3.0 * windings + 1),
            kMasterStyle << 32 | static_cast<std::uint64_t>(windings),
            [&] { windingLines(c, 26, 3, P, 0.35, Color::white(0.05)); });
    // This streak ignores the angle, so the reflection holds still while the reel turns. It
    // depends on P and is painted afresh each time.
    ui::clipped(ui::circle(c, P), [&] {
        ui::fillLinear(
            BezierPath::rect(CGRectMake(c.x - P, c.y - P, 2 * P, 2 * P)),
            ui::stops({{Color::white(0), 0}, {Color::white(0.22), 0.48}, {Color::white(0), 0.56}}),
            -35);
    });
    ui::stroke(ui::circle(c, P - 0.6), Color::white(0.22), 1.0);

    // The window sectors are kept apart from the flange so that their bright edges can be stroked
    // without also stroking the outer rim.
    std::array<BezierPath, 3> windows;
    const BezierPath flange = flangeOutline(c, R, 0.4 * R, 0.86 * R, angle, 27, &windows);
    ui::shadowed(3, 8, 0.75, [&] {
        ui::fillLinear(
            flange, ui::rgbStops({{0x4A4E55, 0}, {0x1A1C1F, 0.4}, {0x34373C, 0.7}, {0x0E0F11, 1}}),
            -60);
    });
    ui::clipped(flange, [&] {
        layered(layers ? &layers->sheen : nullptr, around(c, R + 1), kMasterStyle, [&] {
            windingLines(c, 0.42 * R, 1.6, R, 0.3, Color::white(0.035));
            ui::fillRadial(ui::circle(c, R),
                           ui::stops({{Color::white(0.28), 0}, {Color::white(0), 0.5}}),
                           {-0.55, -0.6});
        });
    });
    for (const BezierPath& w : windows)
        ui::stroke(w, rgb(0xDCE0E6, 0.85), 1.1);
    // Hub and rims are full circles that look alike at any angle, so they are cached although they
    // lie over turning parts. The bolts drawn next do turn and must stay outside this layer.
    layered(layers ? &layers->hub : nullptr, around(c, R + 2), kMasterStyle, [&] {
        ui::stroke(ui::circle(c, R - 1.2), rgb(0xE6E9EE, 0.9), 2.2);
        ui::stroke(ui::circle(c, R), Color::black(0.6), 0.8);
        ui::shadowed(1, 3, 0.6,
                     [&] { ui::fillOval(c, 0.34 * R, rgb(0xFAFBFC, 1), rgb(0x7E848C, 1), -90); });
        ui::stroke(ui::circle(c, 0.3 * R), rgb(0xD9A85A, 1), 1.4);
    });
    for (int k = 0; k < 3; ++k)
        ui::fillOval(dial(c, 0.2 * R, angle + 30 + 120 * k), 0.055 * R, rgb(0x2A2C30, 1),
                     rgb(0x08090A, 1), -90);
    ui::fillOval(c, 0.09 * R, rgb(0x3A3D42, 1), rgb(0x08090A, 1), -90);
    ui::fillOval({c.x - 0.12 * R, c.y - 0.14 * R}, 0.06 * R, Color::white(0.55), Color::white(0),
                 -90);
}

void drawGuide(CGPoint c, double r) {
    ui::shadowed(1, 3, 0.5, [&] { ui::fillOval(c, r, rgb(0xF0F1F3, 1), rgb(0x8F949B, 1), -90); });
    ui::fillOval(c, 0.35 * r, rgb(0x3A3C40, 1), rgb(0x111214, 1), -90);
}

// Paints the whole cassette uncached, in the order its passes need. drawWindow does not call this:
// it takes the back and front through its cached layers and redraws just the moving part.
void drawCassette(double angleA, double angleB, double pack) {
    cassetteBack();
    cassetteMoving(angleA, angleB, pack);
    cassetteFront();
}

// Machine must be 0, 1 or 2, since it indexes the three-entry tables behind both still passes. The
// order matters: the front's guides, heads and glass have to cover the tape and reels.
void drawWindow(double angleA, double angleB, double pack, int machine, TransportLayers* layers) {
    const auto key = static_cast<std::uint64_t>(machine);
    // The negative inset widens the region by 16 points a side, room for the shadow that falls
    // outside the window.
    layered(layers ? &layers->back : nullptr, CGRectInset(kWin, -16, -16), key,
            [&] { windowBack(machine); });
    ui::clipped(windowOutline(), [&] {
        if (machine == 2)
            cassetteMoving(angleA, angleB, pack);
        else
            reelTransport(angleA, angleB, pack, machine, layers);
    });
    // Four points are enough here, as just the edge line's outer half passes the window's outline.
    layered(layers ? &layers->front : nullptr, CGRectInset(kWin, -4, -4), key,
            [&] { windowFront(machine); });
}

void bracket(double x0, double x1, double y, std::string_view caption) {
    ui::captionBracket(x0, x1, y, caption, kInk);
}

} // namespace orv::reelvo_art
