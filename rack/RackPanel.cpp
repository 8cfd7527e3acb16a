/*
 * Paints the rack view's front from a snapshot of its state. drawFront sets the theme, takes a
 * StripState, has the strip drawn directly or through a StripLayer, lays the live meters over it
 * and goes on below only when the dirty rectangle reaches that far. drawStrip takes its changing
 * values from the snapshot, which is what lets StripLayer compare two snapshots and reuse its
 * pictures. The helpers paint on whatever canvas ui::cg() returns, so the same code serves the
 * view and the layer's bitmaps.
 */
#include "rack/RackPanel.h"
#include "rack/ModuleCatalogue.h"
#include "rack/RackPaint.h"
#include "rack/RackText.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Knob.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Styles.h"
#include "framework/ui/Theme.h"
#include "framework/ui/UpdateCheck.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace orv::rack {

using namespace layout;
using namespace paint;

namespace paint {

SlotState slotState(const RackView& view, const Rack* rack, int slot) {
    SlotState s;
    // Read before the rack is checked, so the IN caption still follows the switch when there is no
    // rack.
    s.on = view.param(slotSwitch(slot)) >= 0.5f;
    if (!rack) return s;
    SlotLabel label = rack->slotLabel(slot);
    if (label.desc.componentSubType == 0) return s;
    s.described = true;
    s.loaded = label.loaded;
    // A name that is not valid UTF-8 stays empty, while the slot still counts as described and is
    // not drawn as EMPTY.
    if (isUtf8(label.name)) s.name = std::move(label.name);
    return s;
}

} // namespace paint

namespace {

using plat::BezierPath;
using ui::rgb;

// drawStrip finds the captions' centres in this array by index, from 0 for the left arrow to 5 for
// RESET SIZE, so the order matters.
constexpr CGRect kButtons[] = {kPrev, kPreset, kNext, kLoad, kSave, kResetSize};
// A faceplate leaves 6 points at either side of its slot strip: 374/3 - 12 = 338/3, about 112.67.
constexpr double kFaceW = 338.0 / 3;

// Names longer than eight characters are drawn a size smaller.
bool longName(const std::string& name) {
    return utf8Characters(name) > 8;
}

// Writes to the theme object that ui::theme() hands out, so drawFront calls it before anything is
// drawn.
void installTheme() {
    ui::Theme& t = ui::theme();
    t.silk = 0xD8D9DC;
    t.accent = 0x9FD4FF;
    t.led = 0x4AA3FF;
    t.pointer = 0xF2F2F2;
    t.knobStyle = ui::kKnobSpunCap;
    t.fontName = kMedium;
    t.boldFontName = kBold;
    t.tick = 0x9A9CA2;
    t.pointerLine = true;
    t.ledGlow = false;
}

// v is in dB, within the gain limits. It becomes a knob position from 0 to 1: -24 gives 0, 0 gives
// 24/48 = 0.5 and +24 gives 1.
void drawKnobAt(CGPoint c, float v, const char* caption) {
    ui::drawKnob(c, 19, (kGainLimitDb + v) / (2 * kGainLimitDb), nullptr, 135, -1, 11, -1, -1,
                 true);
    ui::textFont(caption, kBold, {c.x, c.y + 34}, 8, rgb(0xD8D9DC, 1), 1.6);
    char readout[32];
    std::snprintf(readout, sizeof readout, "%+.1f dB", v);
    ui::textFont(readout, kMedium, {c.x, c.y + 46}, 8, rgb(0x9FD4FF, 1), 0.4);
}

// Scales v from the meter's dB range onto 78 points, growing up from y 129. For -27 dB that is
// 33/66 = 0.5, so 39 points with the top at y 90. Readings outside the range are clamped; at -60
// dB or below no bar is drawn, and above -0.5 dB it turns red.
void drawMeterAt(double x, float v) {
    ui::fill(BezierPath::roundedRect({{x - 3, 50}, {6, 80}}, 2, 2), rgb(0x0A0A0B, 1));
    const double floor = kMeterFloorDb, span = kMeterTopDb - floor;
    const double h = std::clamp((v - floor) / span, 0.0, 1.0) * 78;
    if (h > 0)
        ui::fill(BezierPath::rect({{x - 2, 129 - h}, {4, h}}),
                 rgb(v > -0.5f ? 0xE06A5A : 0x4AA3FF, 1));
}

// Strokes `path` dashed (`on` points drawn, `off` points left out).
void strokeDashed(BezierPath path, double on, double off, double width, const plat::Color& colour) {
    path.lineDash = {on, off};
    ui::stroke(std::move(path), colour, width);
}

// One way of dividing a faceplate between accent and name. Offsets and widths fit a plate kFaceW
// wide: for 'R' the band takes the last 36.0533 points and the label the other 76.613.
struct FaceStyle {
    char style;
    enum Kind { None, Band, Bands2, Window, Line } kind;
    double x, w;    // band/window x offset from P.x (negative: from maxX(P)), width
    double labelDx; // label area shift
    double labelW, labelH;
};

// The eight faceplate styles: where each puts its accent band or window and its label area.
constexpr FaceStyle kFaceStyles[] = {
    {'B', FaceStyle::Band, 0, kFaceW, 0, kFaceW, 23.8},
    {'E', FaceStyle::Bands2, 0, 7, 0, kFaceW, 34},
    {'H', FaceStyle::Band, 169.0 / 3, 169.0 / 3, 0, kFaceW, 34},
    {'L', FaceStyle::Window, 4, 33.8, 37.8, 74.867, 34},
    {'R', FaceStyle::Band, -36.0533, 36.0533, 0, 76.613, 34},
    {'T', FaceStyle::Line, 0, 0, 0, kFaceW, 34},
    {'W', FaceStyle::Window, -37.8, 33.8, 0, 74.867, 34},
    {'r', FaceStyle::Band, -19.1533, 19.1533, 0, 93.513, 34},
};

// Outline and name come last so that they lie on top of the accent. The y values 70 and 75 are
// fixed, so p has to be the 34-point-high rectangle at y 70 that drawSlot passes. A style with no
// entry in kFaceStyles gets no accent, and its name is centred on the whole plate.
void drawModuleStrip(CGRect p, const ModuleLook& look, const std::string& name, unsigned seed,
                     double strength) {
    const BezierPath plate = BezierPath::roundedRect(p, 3, 3);
    ui::rack::brushedPlate(plate, p, look.face, look.face, look.face, seed, strength);
    // Clipping to the plate keeps a band's square corners from showing outside the plate's rounded
    // ones.
    auto band = [&](CGRect r) {
        ui::clipped(plate, [&] {
            ui::rack::brushedPlate(BezierPath::rect(r), r, look.accent, look.accent, look.accent,
                                   seed * 7 + 1, 0.8);
            ui::line({r.origin.x, r.origin.y}, {r.origin.x, maxY(r)}, 0.8,
                     plat::Color::black(0.35));
        });
    };
    auto window = [&](CGRect r) {
        ui::fill(BezierPath::roundedRect(
                     {{r.origin.x - 1.5, r.origin.y - 1.5}, {r.size.width + 3, r.size.height + 3}},
                     3, 3),
                 rgb(0x0B0B0C, 0.85));
        ui::fillLinear(
            BezierPath::roundedRect(r, 2, 2),
            ui::stops({{ui::mixWhite(look.accent, 0.18), 0}, {ui::mixBlack(look.accent, 0.18), 1}}),
            -90);
    };
    CGRect label = p;
    for (const FaceStyle& f : kFaceStyles) {
        if (f.style != look.style) continue;
        // A negative offset counts from the right edge: the window of 'W' starts 37.8 points in
        // from it and is 33.8 wide, leaving 4 points at the right.
        const double x = f.x < 0 ? maxX(p) + f.x : p.origin.x + f.x;
        switch (f.kind) {
        case FaceStyle::Band:
            band(look.style == 'B' ? CGRect{{p.origin.x, maxY(p) - 10.2}, {kFaceW, 10.2}}
                                   : CGRect{{x, 70}, {f.w, 34}});
            break;
        case FaceStyle::Bands2:
            band({{p.origin.x, 70}, {7, 34}});
            band({{maxX(p) - 7, 70}, {7, 34}});
            break;
        case FaceStyle::Window:
            window({{x, 75}, {f.w, 24}});
            break;
        case FaceStyle::Line:
            ui::line({p.origin.x + 10, maxY(p) - 6}, {maxX(p) - 10, maxY(p) - 6}, 1.2,
                     rgb(look.accent, 0.8));
            break;
        case FaceStyle::None:
            break;
        }
        label = {{p.origin.x + f.labelDx, 70}, {f.labelW, f.labelH}};
    }
    ui::stroke(plate, plat::Color::black(0.5), 0.8);
    ui::textFont(name, kBold, {midX(label), label.origin.y + label.size.height / 2},
                 longName(name) ? 8.5 : 10, rgb(look.text, 1), 1.6);
}

void drawSlot(const StripState& state, int i) {
    const CGRect r = slotRect(i);
    const double x = r.origin.x;
    const BezierPath strip = BezierPath::roundedRect(r, 6, 6);
    // A drag shows only when both its slots are known. The dragged strip fades to half opacity,
    // and the drop target's dashed outline wins over the selection outline; a strip held over its
    // own slot gets no dashes.
    const bool dragging = state.dragSlot >= 0 && state.dropSlot >= 0;
    ui::fill(strip, rgb(0x0F1012, dragging && i == state.dragSlot ? 0.5 : 1));
    if (dragging && i == state.dropSlot && i != state.dragSlot)
        strokeDashed(BezierPath::roundedRect(CGRectInset(r, 1, 1), 6, 6), 4, 3, 2,
                     rgb(0x4AA3FF, 1));
    else if (i == state.selected)
        ui::stroke(strip, rgb(0x4AA3FF, 1), 2);
    else
        ui::stroke(strip, plat::Color::white(0.1), 1);

    ui::textFont(std::to_string(i + 1), kBold, {x + 10, 59}, 8.5, rgb(0x8A8D93, 1), 0);
    const SlotState& slot = state.slots[static_cast<std::size_t>(i)];
    const std::string name = slot.described ? slot.name : "EMPTY";
    ui::textFont(name, kBold, {midX(r) + 2, 59}, longName(name) ? 8 : 9,
                 rgb(slot.described ? 0xE6E6E8 : 0x8A8D93, 1), 0.8);
    ui::text("\u25BE", {maxX(r) - 9, 59}, 9, rgb(0x9FD4FF, 1), false, 0.6);

    const CGRect p{{x + 6, 70}, {kFaceW, 34}};
    const CGPoint pc{midX(p), 87};
    if (!slot.described) {
        strokeDashed(BezierPath::roundedRect(p, 3, 3), 3, 3, 1, plat::Color::white(0.18));
        ui::text("+", pc, 16, rgb(0x8A8D93, 1), false, 0.6);
    } else if (slot.loaded) {
        drawModuleStrip(p, lookFor(name), name, static_cast<unsigned>(i) + 1592594996u, 0.8);
    } else {
        ui::fill(BezierPath::roundedRect(p, 3, 3), rgb(0x3A1E1E, 1));
        ui::textFont("MISSING", kBold, pc, 8.5, rgb(0xE06A5A, 1), 2);
    }
    // The lamp needs both a loaded module and the switch, while the caption follows the switch
    // alone, so a missing module that is switched on shows a bright IN beside a dark lamp.
    ui::drawLed({midX(r) - 10, 119}, slot.loaded && slot.on ? 1 : 0, 0x4AA3FF, "", 4.5);
    ui::textFont("IN", kBold, {midX(r) + 8, 120}, 8.5, rgb(slot.on ? 0xD8D9DC : 0x6A6D73, 1), 1.6);
}

} // namespace

// Everything the front strip shows but its two meters, which change with the audio.
StripState StripState::of(const RackView& view) {
    // StripLayer decides from this snapshot whether its picture still holds, so whatever drawStrip
    // shows has to be copied here; a value read straight from the view would go stale in the
    // picture.
    StripState s;
    s.width = view.bounds().size.width;
    s.ox = view.ox();
    s.update = ui::update::available().has_value();
    s.preset = view.presetName();
    s.knobs = {view.param(kInput), view.param(kOutput)};
    s.selected = view.selected();
    s.dragSlot = view.dragSlot();
    s.dropSlot = view.dropSlot();
    const Rack* rack = view.rack();
    for (int i = 0; i < kSlotCount; ++i)
        s.slots[static_cast<std::size_t>(i)] = slotState(view, rack, i);
    return s;
}

namespace {

// Knob k (0: INPUT, 1: OUTPUT) with its caption and read-out. Each knob and everything it
// paints (its blurred shadow reaches about 36 points from the centre) stays inside knobArea,
// clear of the slot strips and of the other knob.
void drawKnobGroup(const StripState& state, int k) {
    // The offset is applied here, so drawStrip has to end its own translation before calling this,
    // or ox would count twice.
    plat::Canvas* cg = ui::cg();
    cg->saveGState();
    cg->translate(state.ox, 0);
    drawKnobAt(kKnobs[k], state.knobs[static_cast<std::size_t>(k)], k == 0 ? "INPUT" : "OUTPUT");
    cg->restoreGState();
}

// The front strip (y 0..142) without its meters, and without its knobs unless `knobs`.
void drawStrip(const StripState& state, bool knobs = true) {
    plat::Canvas* cg = ui::cg();
    const double w = state.width;
    ui::fill(BezierPath::rect({{0, 0}, {w, kStripHeight}}), rgb(0x0C0C0E, 1));
    verticalGradient(BezierPath::rect({{0, 0}, {w, 36}}), 0x222326, 0x121315);
    // Centred on y 35.5, a 1-point line covers exactly 35 to 36; the one at 141.5 likewise ends at
    // the strip's edge, 142.
    ui::line({0, 35.5}, {w, 35.5}, 1, plat::Color::black(0.8));
    ui::rack::brushedPlate(BezierPath::rect({{0, 36}, {w, 106}}), {{0, 36}, {w, 106}}, 0x2A2B2F,
                           0x1E1F22, 0x141518, 2050081509u, 1);
    ui::line({0, 141.5}, {w, 141.5}, 1, plat::Color::black(0.9));

    cg->saveGState();
    cg->translate(state.ox, 0);
    ui::textFont("QUORVEL", kBold, {66, 18}, 12, rgb(0xEDE3CF, 1), 3.5);
    ui::textFont("REVUZ", kRegular, {134, 18}, 12, rgb(0x9C9486, 1), 3.5);
    ui::line({182, 10}, {182, 26}, 1, rgb(0x4AA3FF, 0.8));
    ui::textFont("RACK", kBold, {midX(kEmblem), 18}, 12, rgb(0x4AA3FF, 1), 3.5);
    if (state.update) {
        const BezierPath badge = BezierPath::roundedRect(kUpdate, 10, 10);
        ui::fill(badge, rgb(0xF2A33A, 0.14));
        ui::stroke(badge, rgb(0xF2A33A, 0.85), 1);
        ui::textFont("UPDATE", kBold, {281, 18}, 8.5, rgb(0xF2A33A, 1), 1.4);
    }
    for (const CGRect& r : kButtons) {
        const BezierPath button = BezierPath::roundedRect(r, 5, 5);
        verticalGradient(button, 0x0B0B0C, 0x17181B);
        ui::stroke(button, plat::Color::white(0.09), 0.8);
    }
    ui::text("\u25C0", {midX(kButtons[0]), 18}, 9, rgb(0xBDB4A4, 1), false, 0.6);
    ui::textFont(state.preset, kBold, {midX(kButtons[1]), 18}, 10.5, rgb(0xEDE3CF, 1), 1.2);
    ui::text("\u25B6", {midX(kButtons[2]), 18}, 9, rgb(0xBDB4A4, 1), false, 0.6);
    ui::textFont("LOAD", kBold, {midX(kButtons[3]), 18}, 9.5, rgb(0xBDB4A4, 1), 2);
    ui::textFont("SAVE", kBold, {midX(kButtons[4]), 18}, 9.5, rgb(0xBDB4A4, 1), 2);
    ui::textFont("RESET SIZE", kBold, {midX(kButtons[5]), 18}, 9.5, rgb(0xBDB4A4, 1), 2);

    for (int i = 0; i < kSlotCount; ++i)
        drawSlot(state, i);
    cg->restoreGState();
    // The knobs overlap nothing else, so they can go on last.
    if (knobs) {
        drawKnobGroup(state, 0);
        drawKnobGroup(state, 1);
    }
}

// The meters sit clear of the knobs and strips, so they can go on top of the strip's picture.
void drawMeters(const RackView& view, double ox) {
    plat::Canvas* cg = ui::cg();
    cg->saveGState();
    cg->translate(ox, 0);
    drawMeterAt(78, view.param(kInLevel));
    drawMeterAt(882, view.param(kOutLevel));
    cg->restoreGState();
}

// The device pixels per point when the canvas maps points to whole pixels without rotation or a
// fractional shift (where a picture of the strip can be copied pixel for pixel); 0 otherwise.
double pixelAlignedScale(const plat::Canvas& cg, double width) {
    // Width and height must come to whole pixels too, because a bitmap has whole dimensions: at
    // scale 1.5 the height of 142 gives 213, but a width of 961 gives 1441.5 and the answer is 0.
    // Writing !(s > 0) also turns away a NaN scale.
    const CGAffineTransform m = cg.ctm();
    const double s = m.a;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
    if (!(s > 0) || m.b != 0 || m.c != 0 || m.d != s || !whole(m.tx) || !whole(m.ty) ||
        !whole(width * s) || !whole(kStripHeight * s))
        return 0;
    return s;
}

} // namespace

namespace {

// The part of the strip below the top bar that knob k owns, on whole device pixels.
CGRect knobArea(const StripState& state, int k, double scale) {
    // Side edges are rounded away from the slots, so the clip cannot reach a slot strip. At scale
    // 1.5 with ox 0.5, the left knob's limit of 92.5 is 138.75 pixels, taken down to 138, or 92
    // points; the right one's 868.5 goes up from 1302.75 to 1303.
    const double top = std::floor(36 * scale) / scale;
    if (k == 0)
        return {{0, top}, {std::floor((state.ox + 92) * scale) / scale, kStripHeight - top}};
    const double left = std::ceil((state.ox + 868) * scale) / scale;
    return {{left, top}, {state.width - left, kStripHeight - top}};
}

// Draws into `bitmap` in flipped points at `scale` pixels a point.
void paintInto(plat::Bitmap& bitmap, double scale, const std::function<void()>& draw) {
    plat::Canvas canvas = bitmap.makeCanvas();
    // Moves the origin to the top and flips y: at scale 2 the point y = 142 lands at 284 - 2 * 142
    // = 0, the bottom edge.
    canvas.translate(0, bitmap.pixelHeight());
    canvas.scale(scale, -scale);
    plat::CurrentCanvasScope scope(canvas);
    draw();
}

} // namespace

// Paints as little as the change allows before copying the picture out: everything on a new scale
// or a change beyond the knobs, one knob's area when only that knob turned, nothing when the
// states match.
void StripLayer::draw(const StripState& state) {
    plat::Canvas* cg = ui::cg();
    const double scale = pixelAlignedScale(*cg, state.width);
    // A recorded frame keeps every operation; an unaligned canvas draws directly.
    if (cg->recorder() || scale == 0) {
        // state_ is left alone here, as it must go on describing what the kept bitmaps hold.
        drawStrip(state);
        return;
    }
    const CGRect strip{{0, 0}, {state.width, kStripHeight}};
    // Asks ui::cg() afresh instead of using cg, because inside paintInto the current canvas is the
    // bitmap's.
    const auto copyBase = [&] { ui::cg()->drawBitmap(*base_, strip); };
    // The strip as it was, with this frame's knobs: whether anything but a knob changed.
    StripState knobsTurned = state_;
    knobsTurned.knobs = state.knobs;
    if (!picture_ || scale != scale_ || !(knobsTurned == state)) {
        const int pw = static_cast<int>(std::lround(state.width * scale));
        const int ph = static_cast<int>(std::lround(kStripHeight * scale));
        // Both bitmaps are made together at one size, so checking picture_ covers base_ as well.
        if (!picture_ || picture_->pixelWidth() != pw || picture_->pixelHeight() != ph) {
            base_ = std::make_unique<plat::Bitmap>(pw, ph);
            picture_ = std::make_unique<plat::Bitmap>(pw, ph);
        }
        // base_ has to be finished first, because picture_ starts as a copy of it.
        paintInto(*base_, scale, [&] { drawStrip(state, false); });
        paintInto(*picture_, scale, [&] {
            copyBase();
            drawKnobGroup(state, 0);
            drawKnobGroup(state, 1);
        });
    } else if (state.knobs != state_.knobs) {
        // Only a turned knob is painted again, over the strip without knobs.
        paintInto(*picture_, scale, [&] {
            for (int k = 0; k < 2; ++k) {
                if (state.knobs[k] == state_.knobs[k]) continue;
                ui::cg()->saveGState();
                ui::cg()->clipToRect(knobArea(state, k, scale));
                // Putting back the knobless strip first removes the old pointer, read-out and
                // shadow; painting over them would leave traces and darken the shadow with each
                // turn.
                copyBase();
                drawKnobGroup(state, k);
                ui::cg()->restoreGState();
            }
        });
    }
    // Stored only after painting, since the loop above compares against the old knob values.
    state_ = state;
    scale_ = scale;
    cg->drawBitmap(*picture_, strip);
}

void drawFront(const RackView& view, CGRect dirty, StripLayer* layer) {
    plat::Canvas* cg = ui::cg();
    if (!cg) return;
    const CGRect b = view.bounds();
    const double w = b.size.width;
    installTheme();
    const StripState state = StripState::of(view);
    if (layer)
        layer->draw(state);
    else
        drawStrip(state);
    // Comes after the strip, whose background would cover the meters, and goes straight to the
    // view's canvas, so the layer's picture never holds them.
    drawMeters(view, state.ox);
    if (maxY(dirty) <= kStripHeight) return;
    ui::fill(BezierPath::rect({{0, kStripHeight}, {w, b.size.height - kStripHeight}}),
             rgb(0x0C0C0E, 1));
    const int selected = state.selected;
    // The rear wins over a module's panel: while it shows, moduleView is not consulted.
    if (view.rear()) {
        drawRear(view);
        return;
    }
    if (view.moduleView()) return;
    const CGRect lower{{0, kStripHeight}, {w, b.size.height - kStripHeight}};
    ui::rack::brushedPlate(BezierPath::rect(lower), lower, 0x1A1B1E, 0x141518, 0x0E0F11, 455884110u,
                           0.8);
    std::string title = "EMPTY SLOT";
    std::string subtitle = "Click the slot name to add an QUORVEL REVUZ effect";
    const SlotState& slot = state.slots[static_cast<std::size_t>(selected)];
    if (slot.described && !slot.loaded) {
        title = slot.name + "  \u2014  NOT INSTALLED";
        subtitle = "This effect is not installed on this computer. Its settings are kept in the "
                   "rack.";
    }
    ui::textFont(title, kBold, {w / 2, 235}, 13, rgb(0xD8D9DC, 1), 3);
    ui::textFont(subtitle, kRegular, {w / 2, 261}, 10, rgb(0x8A8D93, 1), 0.6);
}

} // namespace orv::rack
