// The rack's rear: back plates with their jacks and lamps, the patch cables that swing after a
// flip and lighten with the output level, and the panel listing the suite's effects by family.
#include "rack/RackPaint.h"
#include "rack/RackPanel.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"

#include <AppKit/Canvas.h>
#include <AppKit/Font.h>
#include <AppKit/RunLoop.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace orv::rack {

using namespace layout;
using namespace paint;
using plat::BezierPath;
using ui::rgb;

namespace {

// The rows must stay grouped by family, in the order of kFamilySizes, because kFamily cuts this
// table into consecutive runs.
constexpr FamilyEntry kEffects[] = {
    {"CELLUME", "Optical leveling amplifier"},
    {"PINCHAR", "FET peak limiter"},
    {"ARCMU", "Variable-mu dynamics"},
    {"GLUEBAR", "Stereo bus compressor"},
    {"THRUSTA", "Punch bus compressor"},
    {"RMSLY", "RMS compressor / limiter"},
    {"LUMIVO", "Opto tube compressor"},
    {"GILDMU", "Variable-mu limiter"},
    {"HEXVAN-6", "Six-band character EQ + dynamics"},
    {"GLIMRA", "Soft tube air enhancer"},
    {"REELVO", "Analog tape machine"},
    {"POLISQUE", "Three-band mastering EQ"},
    {"VALVORA", "Passive tube equalizer set"},
    {"PLATURA", "Classic plate reverb"},
    {"ECHOVAN", "Clean stereo delay"},
    {"UNOKEY", "One-knob-per-job mastering chain"},
    {"SHAVLO", "Soft clipper"},
    {"CEILRA", "Density & clean limiter"},
};

// The counts must add up to the rows of kEffects: 8 + 5 + 2 + 3 = 18. A larger sum would make
// kFamily read past the table, and a smaller one would leave the last effects unlisted.
constexpr std::pair<const char*, int> kFamilySizes[] = {
    {"Compressor Collection", 8}, {"Tone & Saturation", 5}, {"Space & Time", 2}, {"Mastering", 3}};

// The back plates' jacks and the cable ends share this height, so the plugs land on the jacks.
constexpr double kJackY = 222;
constexpr CGPoint kAudioIn{44, kJackY}, kAudioOut{916, kJackY};
// The panel spans y 310 to 694, inside the 710-point rear.
constexpr CGRect kFamilyPanel{{40, 310}, {880, 384}};

const char* const kFooter =
    "QUORVELRACK 1.4.1  \u00B7  \u00A9 2026 QUORVEL REVUZ  \u00B7  quorvel.example";
const char* const kCredits =
    "Signal chain, panels and modelling by the QUORVEL REVUZ team. Thanks to everyone who tested.";

// Text with `p` as its top-left corner, in the system font at a weight.
void siteText(std::string_view text, CGPoint p, double size, plat::FontWeight weight, int colour,
              double kern) {
    plat::AttributedString(std::string(text), plat::Font::systemFont(size, weight), rgb(colour, 1),
                           kern)
        .drawAtPoint(p);
}

// The three discs are drawn from large to small, each covering the middle of the one before. A
// null caption leaves the jack unlabelled.
void drawJack(CGPoint c, const char* caption) {
    ui::fillOval(c, 9, rgb(0xC9CCD1, 1), rgb(0x5A5D62, 1), -90);
    ui::fillOval(c, 6.5, rgb(0x2A2B2F, 1), rgb(0x0E0F11, 1), -90);
    ui::fillOval(c, 3, rgb(0x000000, 1), rgb(0x1A1A1A, 1), -90);
    if (caption) ui::textFont(caption, kBold, {c.x, c.y - 17}, 7, rgb(0x9A9CA2, 1), 1.4);
}

void drawBackPlate(const RackView& view, const Rack* rack, int i) {
    const double x = slotX(i);
    const CGRect b{{x, 158}, {kSlotW, 96}};
    const BezierPath plate = BezierPath::roundedRect(b, 4, 4);
    verticalGradient(plate, 0x26272B, 0x17181B);
    ui::stroke(plate, plat::Color::white(0.08), 1);
    for (CGPoint s : {CGPoint{x + 7, 165}, CGPoint{maxX(b) - 7, 165}, CGPoint{x + 7, 247},
                      CGPoint{maxX(b) - 7, 247}})
        ui::drawScrew(s, 3.2);

    const SlotState slot = slotState(view, rack, i);
    // The lamp lights only for a slot that is switched on, described and loaded. Otherwise "THRU"
    // appears, so an empty slot shows both "EMPTY" and "THRU".
    const bool active = slot.on && slot.described && slot.loaded;
    // A name of 511 bytes, the limit in RackText.h, fits here with the slot number, two spaces and
    // the terminator; snprintf cuts anything longer.
    char caption[600];
    if (slot.described)
        std::snprintf(caption, sizeof caption, "%d  %s", i + 1, slot.name.c_str());
    else
        std::snprintf(caption, sizeof caption, "EMPTY");
    ui::textFont(caption, kBold, {midX(b), 173}, 7.5, rgb(slot.described ? 0xD8D9DC : 0x6A6D73, 1),
                 1.4);
    if (slot.described) {
        // No matching row gives the default look's 0x3A3B3F for both.
        const ModuleLook& look = lookFor(slot.name);
        // The two bars meet at midX + 6 and form one 40-point strip centred on the plate, 26
        // points in the face colour and 14 in the accent.
        ui::fill(BezierPath::rect({{midX(b) - 20, 180}, {26, 3}}), rgb(look.face, 1));
        ui::fill(BezierPath::rect({{midX(b) + 6, 180}, {14, 3}}), rgb(look.accent, 1));
    }
    drawJack({x + kSlotW * 0.3, kJackY}, "IN");
    drawJack({x + kSlotW * 0.7, kJackY}, "OUT");
    ui::drawLed({midX(b), kJackY}, active ? 1 : 0, 0x4AA3FF, "", 3);
    if (!active) ui::textFont("THRU", kBold, {midX(b), 238}, 6.5, rgb(0x6A6D73, 1), 1.2);
}

// How far the cables sag relative to rest, `t` seconds after a flip: a 0.22 s decay at 11 rad/s.
double cableSwing(double t) {
    // The sine makes the swing start at exactly 1, so the cables do not jump at the flip. It peaks
    // near 1.2 after about 0.11 s and is within 0.4 % of rest after one second.
    return 1 + 0.35 * std::exp(-4.5 * t) * std::sin(11 * t);
}

// How much the cables are lightened toward white: 0 at -40 dB and below, 0.18 at 0 dB and above.
double cableBrightness(double outLevelDb) {
    // For example, -20 dB gives (20 / 40) * 0.18 = 0.09.
    return std::clamp((outLevelDb + 40) / 40, 0.0, 1.0) * 0.18;
}

void drawCable(int k, CGPoint a, CGPoint b, double swing, double brightness) {
    const double dx = b.x - a.x;
    // The constant 34 lets even a short cable hang. A 100-point span gives 16 + 34 = 50, and abs
    // keeps the sag downward when b lies left of a.
    const double sag = std::abs(dx) * 0.16 + 34;
    BezierPath path;
    path.moveTo(a);
    // A cubic curve with level ends reaches three quarters of its control points' depth, so the
    // factor 1.35 brings the lowest point to about `sag`: with a sag of 50 at rest, the control
    // points lie 67.5 below the jacks and the cable about 50.6.
    path.curveTo(b, {a.x + 0.12 * dx, a.y + 1.35 * sag * swing},
                 {b.x - 0.12 * dx, b.y + 1.35 * sag * swing});
    path.lineCap = plat::LineCap::Round;
    // Works on a copy, so the shadow and the highlight are offset while `path` stays where the
    // cable itself is drawn.
    auto shifted = [&](double ox, double oy) {
        BezierPath p = path;
        p.transform(CGAffineTransformMakeTranslation(ox, oy));
        return p;
    };
    // The modulo keeps the index inside the seven entries of kCable for any non-negative k.
    const int colour = kCable[k % 7];
    // Painting order matters: shadow, cable, highlight, then the plugs, which cover the cable's
    // round ends.
    ui::stroke(shifted(2, 5), plat::Color::black(0.45), 7);
    ui::stroke(path, ui::mixWhite(colour, brightness), 5.5);
    ui::stroke(shifted(0, -1.3), plat::Color::white(0.28), 1.4);
    for (CGPoint p : {a, b}) {
        const BezierPath plug = BezierPath::roundedRect({{p.x - 5.5, p.y - 5.5}, {11, 15}}, 3, 3);
        ui::fillLinear(plug, ui::rgbStops({{0x3A3B40, 0}, {0x111214, 1}}), 0);
        ui::stroke(plug, rgb(colour, 1), 1.2);
    }
}

void drawFamilies() {
    const BezierPath panel = BezierPath::roundedRect(kFamilyPanel, 8, 8);
    ui::fill(panel, rgb(0x0B0B0D, 0.92));
    ui::stroke(panel, plat::Color::white(0.08), 1);
    ui::textFont("QUORVEL", kBold, {432, 338}, 17, rgb(0xEDE3CF, 1), 5);
    ui::textFont("REVUZ", kRegular, {534, 338}, 17, rgb(0x9C9486, 1), 5);
    ui::textFont("QUORVEL REVUZ EFFECTS", kBold, {480, 360}, 8, rgb(0x8A8D9C, 1), 3);
    for (std::size_t j = 0; j < kFamily.size(); ++j) {
        // Columns start at 74, 288, 502 and 716. The last one's 190-point rule ends at 906, inside
        // the panel's right edge at 920; a fifth family would not fit.
        const double x = 74 + 214.0 * static_cast<double>(j);
        siteText(kFamily[j].first, {x, 380}, 14, plat::FontWeight::Bold, 0xFFFFFF, 0);
        ui::line({x, 403}, {x + 190, 403}, 1, plat::Color::white(0.08));
        // Rows are 28 points apart. The longest family has eight, so its last row starts at 608
        // with the description at 623, above the footer at 658. Check this spacing before adding a
        // row.
        double y = 412;
        for (const FamilyEntry& e : kFamily[j].second) {
            std::string description = e.description;
            // toupper needs a value in the unsigned char range, hence the lambda's parameter type;
            // the conversion goes byte by byte, so it suits ASCII descriptions.
            std::transform(description.begin(), description.end(), description.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            siteText(e.name, {x, y}, 12, plat::FontWeight::Bold, 0xFFFFFF, 0.8);
            siteText(description, {x, y + 15}, 7.5, plat::FontWeight::Bold, 0xF2A33A, 0.8);
            y += 28;
        }
    }
    const double bottom = maxY(kFamilyPanel);
    ui::textFont(kFooter, kBold, {480, bottom - 36}, 8, rgb(0xBDB4A4, 1), 1.6);
    ui::textFont(kCredits, kRegular, {480, bottom - 18}, 8, rgb(0x8A8D93, 1), 0.4);
}

} // namespace

const std::array<int, 7> kCable = {0xC8302A, 0xE0B03A, 0x3A7BD5, 0x4AA35A,
                                   0xD9772F, 0x8E5CC8, 0xC8302A};

// Walks kEffects with one pointer that advances by each family's count. Both source tables are
// constexpr, so they are ready when this initializer runs at load time.
const std::vector<std::pair<std::string, std::vector<FamilyEntry>>> kFamily = [] {
    std::vector<std::pair<std::string, std::vector<FamilyEntry>>> families;
    const FamilyEntry* entry = kEffects;
    for (const auto& [name, count] : kFamilySizes) {
        families.emplace_back(name, std::vector<FamilyEntry>(entry, entry + count));
        entry += count;
    }
    return families;
}();

void drawRear(const RackView& view) {
    plat::Canvas* cg = ui::cg();
    if (!cg) return;
    const double w = view.bounds().size.width;
    // The background uses the view's full width, which can exceed the rack's 960 points, so it is
    // painted before the shift by ox(). Its bottom, 142 + 568, is the rear height of 710.
    const CGRect back{{0, 142}, {w, 568}};
    ui::rack::brushedPlate(BezierPath::rect(back), back, 0x18191C, 0x121316, 0x0B0C0E, 1319420126u,
                           0.6);
    ui::fillLinear(BezierPath::rect({{0, 142}, {w, 14}}),
                   plat::Gradient(plat::Color::black(0.5), plat::Color::black(0)), -90);

    // From here to restoreGState coordinates are those of the 960-point rack, centred in a wider
    // view.
    cg->saveGState();
    cg->translate(view.ox(), 0);
    const Rack* rack = view.rack();
    // Points follow the signal: audio in, then IN and OUT of each slot, then audio out. Cable k
    // joins points 2k and 2k + 1, so cable 0 runs from audio in to slot 0's IN, and cable 1 from
    // slot 0's OUT (2) to slot 1's IN (3).
    std::array<CGPoint, 2 * kSlotCount + 2> points{};
    points.front() = kAudioIn;
    points.back() = kAudioOut;
    for (int i = 0; i < kSlotCount; ++i) {
        drawBackPlate(view, rack, i);
        // The fractions 0.3 and 0.7 must match the jacks in drawBackPlate, or the plugs miss them.
        points[1 + 2 * i] = {slotX(i) + kSlotW * 0.3, kJackY};
        points[2 + 2 * i] = {slotX(i) + kSlotW * 0.7, kJackY};
    }
    drawJack(kAudioIn, "AUDIO IN");
    drawJack(kAudioOut, "AUDIO OUT");

    // Both times come from the main run loop's clock: toggleRear stores the start, and poll
    // redraws the whole rear, which animates the swing.
    const double swing = cableSwing(plat::RunLoop::main().now() - view.rearTime());
    const double brightness = cableBrightness(view.param(kOutLevel));
    // Cables wait until every plate is drawn, since a later plate would otherwise cover a cable
    // reaching it from the left.
    for (int k = 0; k <= kSlotCount; ++k)
        drawCable(k, points[2 * k], points[2 * k + 1], swing, brightness);
    drawFamilies();
    cg->restoreGState();

    // Drawn after the shift is undone, so the hint stays near the view's own right edge.
    ui::textFont("click, Esc or TAB: back to the front", kRegular, {w - 90, 700}, 7.5,
                 rgb(0x5E6166, 1), 0.6);
}

} // namespace orv::rack
