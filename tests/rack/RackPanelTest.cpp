// The rack's front and rear panels, probed on rendered pictures and, where a colour alone does
// not tell, on the drawing recorder.
#include "RackFixture.h"
#include "rack/RackView.h"

#include "framework/ui/Draw.h"

#include <AppKit/Bitmap.h>
#include <AppKit/Canvas.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/Event.h>
#include <AppKit/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace racktest {
namespace {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;

// The whole view, or its top `rows` points as the 30 Hz redraw of the top strip paints them.
plat::Bitmap picture(RackView& view, double rows = 0) {
    // A positive `rows` replaces only the height, so a partial picture keeps the view's full width
    // and its pixels can be compared column by column with another picture.
    CGSize size = view.frame().size;
    if (rows > 0) size.height = rows;
    plat::Bitmap bitmap(static_cast<int>(size.width), static_cast<int>(size.height));
    // The canvas's y axis points up, so the two transforms turn it over. With 142 rows, view y = 0
    // goes to canvas y = 142, which is the bitmap's top row. The translation has to come before
    // the scale, or it would be mirrored too and move the drawing off the bitmap.
    plat::Canvas canvas = bitmap.makeCanvas();
    // The view is flipped: y grows downward, as in the bitmap's rows.
    canvas.translate(0, size.height);
    canvas.scale(1, -1);
    {
        // `drawRect` takes no canvas and paints into the current one, so the scope must surround
        // the call; the inner braces end it before the bitmap is returned.
        plat::CurrentCanvasScope scope(canvas);
        view.drawRect({{0, 0}, size});
    }
    return bitmap;
}

// The drawing operations of one whole frame, in the view's own (flipped) coordinates.
std::vector<plat::DrawOp> record(RackView& view) {
    plat::DrawingRecorder recorder;
    plat::Canvas canvas = plat::Canvas::recording(recorder);
    {
        plat::CurrentCanvasScope scope(canvas);
        view.drawRect(view.bounds());
    }
    return recorder.ops();
}

std::shared_ptr<RackView> openView(RackHost& host) {
    auto view = std::make_shared<RackView>();
    view->initWithAU(host.au);
    return view;
}

// The centre of a recorded text run, undoing the centring of the toolkit's text (the kern after
// the last glyph is not part of the ink).
CGPoint textCentre(const plat::DrawOp& op) {
    // Half the trailing kern is taken off because `size.width` includes it. A run at x = 10, 42
    // wide with kern 2, has ink from 10 to 50, and 10 + 21 - 1 gives its middle, 30.
    return {op.point.x + op.size.width / 2 - op.kern / 2, op.point.y + op.size.height / 2};
}

// Returns the first run with exactly this text whose centre lies within `within` points of `near`
// on each axis, or null. The pointer points into `ops`, so the vector must outlive it and must not
// grow while it is in use.
const plat::DrawOp* findText(const std::vector<plat::DrawOp>& ops, const std::string& text,
                             CGPoint near, double within = 0.5) {
    for (const auto& op : ops) {
        if (op.kind != plat::DrawOp::Kind::Text || op.text != text) continue;
        const CGPoint c = textCentre(op);
        if (std::abs(c.x - near.x) <= within && std::abs(c.y - near.y) <= within) return &op;
    }
    return nullptr;
}

bool sameRect(CGRect a, CGRect b, double tolerance = 1e-3) {
    return std::abs(a.origin.x - b.origin.x) < tolerance &&
           std::abs(a.origin.y - b.origin.y) < tolerance &&
           std::abs(a.size.width - b.size.width) < tolerance &&
           std::abs(a.size.height - b.size.height) < tolerance;
}

int rgbAt(const plat::Bitmap& b, double x, double y) {
    // Coordinates are cut to whole pixels, so y = 46.5 reads row 46. The mask drops alpha, leaving
    // 0xRRGGBB to compare with the colour literals.
    return static_cast<int>(b.argbAt(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
}

TEST(RackPanel, MetersTurnRedAboveMinusHalfADecibel) {
    struct Case {
        double db;
        int colour; // at the foot of the IN meter's bar
    };
    for (Case c : {Case{-0.4, 0xE06A5A}, Case{-0.6, 0x4AA3FF}, Case{-70, 0x0A0A0B}}) {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        // Decibels become a linear amplitude: -0.4 dB is about 0.955 and -0.6 dB about 0.933, one
        // on each side of the -0.5 dB limit. The render must follow the fill and come before the
        // view is drawn, since it is what gives the meter its level.
        host.fill(static_cast<float>(std::pow(10.0, c.db / 20)));
        ASSERT_EQ(host.render(), noErr);
        auto view = std::make_shared<RackView>();
        view->initWithAU(host.au);
        EXPECT_EQ(rgbAt(picture(*view), 78, 126), c.colour) << c.db;
    }
}

TEST(RackPanel, SlotsShowMissingAndEmptyFaceplatesAndTheLowerNotice) {
    RackHost host;
    // An unregistered component cannot be opened, so the slot keeps its description and name
    // without a running module, which is the state the MISSING faceplate stands for.
    host.rack->load(0, effect(kUnregistered), "GONE", nullptr);
    auto view = std::make_shared<RackView>();
    view->initWithAU(host.au);
    const plat::Bitmap b = picture(*view);
    EXPECT_EQ(rgbAt(b, 110, 75), 0x3A1E1E);                 // MISSING faceplate of slot 1
    EXPECT_NE(rgbAt(b, 96 + 386.0 / 3 + 20, 75), 0x3A1E1E); // slot 2 is empty
    // The selected strip's 2-point blue border.
    EXPECT_EQ(rgbAt(b, 96 + 60, 46.5), 0x4AA3FF);
}

TEST(RackPanel, WithoutARackTheStripsAreEmpty) {
    RackHost other;
    ASSERT_TRUE(other.loadModule(0));
    auto view = std::make_shared<RackView>();
    // The view is given the unit hosted in slot 1 rather than the rack's own. That unit is an
    // ordinary effect, so asking it for a rack object yields none, and the drawing code has to
    // cope with a null rack.
    view->initWithAU(other.rack->units[0].load());
    ASSERT_EQ(view->rack(), nullptr);
    const plat::Bitmap b = picture(*view);
    EXPECT_NE(rgbAt(b, 110, 75), 0x3A1E1E);
}

TEST(RackPanel, AWideViewCentresTheRack) {
    RackHost host;
    host.rack->load(0, effect(kUnregistered), "GONE", nullptr);
    auto view = std::make_shared<RackView>();
    view->initWithAU(host.au);
    view->setFrameSize({1100, 352});
    // A width of 1100 leaves 70 points on each side of the 960-point rack. The faceplate probe
    // below is the one used at normal width, moved right by the same 70.
    EXPECT_EQ(view->ox(), 70);
    const plat::Bitmap b = picture(*view);
    EXPECT_EQ(rgbAt(b, 110 + 70, 75), 0x3A1E1E);
    EXPECT_NE(rgbAt(b, 1090, 20), 0x0C0C0E); // the top bar spans the width
}

// The strip's picture is kept between frames: after each change a view that has drawn before
// shows exactly what a new view shows.
TEST(RackPanel, AKeptStripPictureFollowsEveryChange) {
    RackHost host;
    auto view = openView(host);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up: each is applied on top of those before it, so their order matters. An
    // `ASSERT_TRUE` inside one of these lambdas leaves only the lambda, and the loop then goes on
    // to compare the pictures.
    const Change changes[] = {
        {"INPUT", [&] { host.set(orv::rack::kInput, -7.5f); }},
        {"module", [&] { ASSERT_TRUE(host.loadModule(3, kModuleA, "REELVO")); }},
        {"switch", [&] { host.set(orv::rack::slotSwitch(3), 0); }},
        {"selection", [&] { view->selectSlot(3); }},
        {"width",
         [&] {
             view->setFrameSize({1100, 352});
         }},
        {"OUTPUT", [&] { host.set(orv::rack::kOutput, 5.5f); }},
        {"both knobs",
         [&] {
             host.set(orv::rack::kInput, 24);
             host.set(orv::rack::kOutput, -24);
         }},
    };
    // This first drawing gives the view a strip picture to keep. Without it the first change would
    // be drawn from scratch and a stale picture could not show up.
    picture(*view, 142);
    for (const Change& c : changes) {
        c.apply();
        const plat::Bitmap kept = picture(*view, 142);
        // The second view shares only the host with the first. After the "selection" change it
        // must therefore open with slot 4 selected without having been told so itself.
        auto other = openView(host);
        // Both pictures need the same width, because the loop below runs over the kept picture's
        // columns and reads the same positions in the fresh one.
        other->setFrameSize(view->frame().size);
        const plat::Bitmap fresh = picture(*other, 142);
        int differing = 0;
        for (int y = 0; y < 142; ++y)
            for (int x = 0; x < kept.pixelWidth(); ++x)
                differing += kept.argbAt(x, y) != fresh.argbAt(x, y);
        EXPECT_EQ(differing, 0) << c.what;
    }
}

TEST(RackPanel, KnobAtMinusTwentyFourSitsAtItsMinimumWithItsReadout) {
    RackHost host;
    host.set(orv::rack::kInput, -24);
    auto view = openView(host);
    const auto ops = record(*view);
    EXPECT_NE(findText(ops, "-24.0 dB", {44, 128}), nullptr);
    EXPECT_NE(findText(ops, "+0.0 dB", {916, 128}), nullptr);
    // The pointer at the knob's minimum, 135 degrees left of the top: lower left of the centre.
    const plat::Bitmap b = picture(*view);
    // The probe lies 0.7 × 0.74 × 19 = 9.84 points from the knob's centre. At 135 degrees both
    // offsets are 9.84 / √2 = 6.96, so INPUT, centred on (44, 82), is read at pixel (37, 88).
    const double d = 0.7 * 0.74 * 19 / std::sqrt(2.0);
    // Only the blue byte is examined, which is enough to tell the pointer from the darker knob
    // beneath it.
    const auto bright = [&](double x, double y) { return (rgbAt(b, x, y) & 0xFF) > 0xA0; };
    EXPECT_TRUE(bright(44 - d, 82 + d));
    EXPECT_FALSE(bright(916 - d, 82 + d)); // OUTPUT at 0 dB points up
    EXPECT_TRUE(bright(916, 82 - 0.7 * 0.74 * 19));
}

TEST(RackPanel, ADraggedStripIsHalfTransparentAndTheDropTargetDashed) {
    RackHost host;
    ASSERT_TRUE(host.loadModule(1));
    auto view = openView(host);
    // Events carry window coordinates, so a point given in the view's flipped space is converted
    // first; a null target view stands for the window.
    const auto at = [&](plat::EventType type, CGPoint p) {
        plat::Event e;
        e.type = type;
        e.locationInWindow = view->convertPointToView(p, nullptr);
        e.clickCount = 1;
        return e;
    };
    const CGRect from = RackView::stripRect(1), to = RackView::stripRect(3);
    // The press has to come before the drag, as it picks the strip that is carried. The frame is
    // recorded while the button is still down, because the half-transparent strip and the dashed
    // target belong to a drag in progress.
    view->mouseDown(at(plat::EventType::LeftMouseDown, {from.origin.x + 60, 90}));
    view->mouseDragged(at(plat::EventType::LeftMouseDragged, {to.origin.x + 60, 90}));
    ASSERT_EQ(view->dragSlot(), 1);
    ASSERT_EQ(view->dropSlot(), 3);
    const auto ops = record(*view);

    // The value -1 means that no fill has been seen yet. Only the first fill with a strip's exact
    // bounds counts, so later layers over the same rectangle do not replace its alpha, and a strip
    // that is not filled fails the comparison.
    std::vector<double> stripAlpha(6, -1);
    const plat::DrawOp* dashed = nullptr;
    for (const auto& op : ops) {
        for (int i = 0; i < 6; ++i)
            if (op.kind == plat::DrawOp::Kind::Fill &&
                sameRect(op.bounds, RackView::stripRect(i)) && stripAlpha[i] < 0)
                stripAlpha[i] = op.color.alpha;
        if (op.kind == plat::DrawOp::Kind::Stroke && !op.path.lineDash.empty() &&
            op.path.lineWidth == 2)
            dashed = &op;
    }
    EXPECT_EQ(stripAlpha, (std::vector<double>{1, 0.5, 1, 1, 1, 1}));
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->path.lineDash, (std::vector<CGFloat>{4, 3}));
    // The path is inset by 1 point because a 2-point line reaches 1 point to either side, which
    // puts its outer edge exactly on the strip's edge.
    EXPECT_TRUE(sameRect(dashed->bounds, CGRectInset(to, 1, 1)));
    EXPECT_NEAR(dashed->color.blue, 0xFF / 255.0, 1e-6);
    view->mouseUp(at(plat::EventType::LeftMouseUp, {to.origin.x + 60, 90}));
}

TEST(RackPanel, NamesLongerThanEightCharactersAreDrawnSmaller) {
    struct Case {
        const char* name;
        double strip, faceplate; // text sizes
    };
    const double x = RackView::stripRect(0).origin.x;
    // Characters count, not bytes: the accented name has eight characters in nine bytes.
    for (Case c :
         {Case{"ABCDEFGH", 9, 10}, Case{"ABCDEFGHI", 8, 8.5}, Case{"\u00C9CHO-VAN", 9, 10}}) {
        RackHost host;
        ASSERT_TRUE(host.loadModule(0, kModuleA, c.name));
        auto view = openView(host);
        const auto ops = record(*view);
        // The two drawings of the name are told apart by position: on the strip it is centred at
        // (160.33, 59), on the faceplate at (158.33, 87), the middle of a plate 34 points high
        // that starts at y = 70.
        const plat::DrawOp* onStrip = findText(ops, c.name, {x + 374.0 / 6 + 2, 59});
        const plat::DrawOp* onFace = findText(ops, c.name, {x + 6 + 338.0 / 6, 87});
        ASSERT_NE(onStrip, nullptr) << c.name;
        ASSERT_NE(onFace, nullptr) << c.name;
        EXPECT_EQ(onStrip->fontSize, c.strip) << c.name;
        EXPECT_EQ(onFace->fontSize, c.faceplate) << c.name;
    }

    // A name that is not UTF-8 is drawn as an empty name, front and rear.
    RackHost host;
    // The bytes FF and FE cannot occur in UTF-8. The second escape ends at the N because that is
    // not a hexadecimal digit; a following letter from A to F would be read as part of it.
    ASSERT_TRUE(host.loadModule(0, kModuleA, "BAD\xFF\xFENAME"));
    auto view = openView(host);
    // The front must be recorded before the flip. Both recordings are then joined, so the search
    // for the raw name covers the two sides.
    auto ops = record(*view);
    view->toggleRear();
    const auto rear = record(*view);
    ops.insert(ops.end(), rear.begin(), rear.end());
    for (const auto& op : ops)
        EXPECT_EQ(op.text.find("BAD"), std::string::npos) << op.text;
    EXPECT_NE(findText(rear, "1  ", {x + 374.0 / 6, 173}, 2), nullptr);
}

// Each faceplate style's accent band or window, and the label area the name is centred in, on a
// module in slot 1 (faceplate P = {102, 70, 338/3, 34}).
TEST(RackPanel, FaceplateStylesPlaceTheirBandOrWindowAndLabel) {
    constexpr double x0 = 102, w = 338.0 / 3, right = x0 + w;
    struct Case {
        const char* name; // a module whose look has the style
        char style;
        std::vector<CGRect> accents; // bands, or the window itself
        CGRect label;
    };
    // The figures are shares of the plate. Style R's band is 0.32 × 112.667 = 36.053 wide, leaving
    // 76.613 for the label. Style L's window starts 4 points in and is 0.3 × 112.667 = 33.8 wide,
    // so its label starts at 37.8. Style W mirrors L.
    const Case cases[] = {
        {"POLISQUE", 'B', {{{x0, 104 - 10.2}, {w, 10.2}}}, {{x0, 70}, {w, 23.8}}},
        {"RMSLY", 'E', {{{x0, 70}, {7, 34}}, {{right - 7, 70}, {7, 34}}}, {{x0, 70}, {w, 34}}},
        {"CEILRA", 'H', {{{x0 + w / 2, 70}, {w / 2, 34}}}, {{x0, 70}, {w, 34}}},
        {"REELVO", 'L', {{{x0 + 4, 75}, {33.8, 24}}}, {{x0 + 37.8, 70}, {74.867, 34}}},
        {"THRUSTA", 'R', {{{right - 36.0533, 70}, {36.0533, 34}}}, {{x0, 70}, {76.613, 34}}},
        {"GILDMU", 'T', {}, {{x0, 70}, {w, 34}}},
        {"GLUEBAR", 'W', {{{right - 37.8, 75}, {33.8, 24}}}, {{x0, 70}, {74.867, 34}}},
        {"HEXVAN", 'r', {{{right - 19.1533, 70}, {19.1533, 34}}}, {{x0, 70}, {93.513, 34}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This ties each name to the style its row describes; if the look table changes, the test
        // stops here instead of failing on rectangles that belong to another style.
        ASSERT_EQ(orv::rack::lookFor(c.name).style, c.style);
        const orv::rack::ModuleLook& look = orv::rack::lookFor(c.name);
        RackHost host;
        // Every row loads the same component under a different name, so the look is chosen by the
        // name alone.
        ASSERT_TRUE(host.loadModule(0, kModuleA, c.name));
        auto view = openView(host);
        const auto ops = record(*view);
        // Bands are brushed in the accent colour; windows get the accent's lightened gradient.
        const plat::Color accent = orv::ui::rgb(look.accent, 1);
        const plat::Color lit = accent.mixedTowardWhite(0.18);
        for (CGRect r : c.accents) {
            const bool found = std::any_of(ops.begin(), ops.end(), [&](const plat::DrawOp& op) {
                if (op.kind != plat::DrawOp::Kind::LinearGradient || !sameRect(op.bounds, r))
                    return false;
                // Only the gradient's first stop is compared, and only in red and blue: equal to
                // the plain accent for a band, or to the accent mixed 18 % toward white for a
                // window.
                const plat::Color& first = op.stops.front().color;
                return (std::abs(first.red - accent.red) < 1e-6 &&
                        std::abs(first.blue - accent.blue) < 1e-6) ||
                       (std::abs(first.red - lit.red) < 1e-6 &&
                        std::abs(first.blue - lit.blue) < 1e-6);
            });
            EXPECT_TRUE(found) << r.origin.x << "," << r.origin.y;
        }
        // Style T has no band, so its rule is checked instead: a level line at y = 98, 10 points
        // in from each side, whose control points span a rectangle of zero height.
        if (c.style == 'T') {
            const bool line = std::any_of(ops.begin(), ops.end(), [&](const plat::DrawOp& op) {
                return op.kind == plat::DrawOp::Kind::Stroke && op.path.lineWidth == 1.2 &&
                       sameRect(op.path.controlPointBounds(), {{x0 + 10, 98}, {w - 20, 0}});
            });
            EXPECT_TRUE(line);
        }
        const CGPoint centre{c.label.origin.x + c.label.size.width / 2,
                             c.label.origin.y + c.label.size.height / 2};
        // The tolerance of 0.01 covers label sizes rounded to three decimals while still noticing
        // a name centred on the whole plate. For style R the centre is 102 + 76.613 / 2 = 140.31,
        // against 158.33 for the plate.
        EXPECT_NE(findText(ops, c.name, centre, 0.01), nullptr);
    }
}

// The rear, a tenth of a second after the flip and again a second later.
TEST(RackRear, CablesSwingAfterAFlipAndThenHangStill) {
    auto clock = std::make_shared<plat::VirtualClock>(500);
    plat::RunLoop::main().setClock(clock);
    // The destructor puts the real clock back even when an `ASSERT` leaves the test early. Being
    // declared before the host and the view, it runs after both are destroyed, so they live
    // entirely under the virtual clock.
    struct RealClockAfter {
        ~RealClockAfter() { plat::RunLoop::main().setClock(nullptr); }
    } restore;
    RackHost host;
    auto view = openView(host);
    // The flip happens at clock time 500, the moment from which the swing is measured.
    view->toggleRear();
    ASSERT_EQ(view->frame().size.height, 710);

    // Cable 1 runs from AUDIO IN to slot 1's IN jack, at 30 % of the plate's width.
    const CGPoint a{44, 222}, b{96 + 0.3 * 374.0 / 3, 222};
    // Here dx = 89.4 and sag = 89.4 × 0.16 + 34 = 48.3, so at rest the control points hang 1.35 ×
    // 48.3 = 65.2 points below the jacks. The swing multiplies that drop by a sine that dies away.
    const double dx = b.x - a.x, sag = std::abs(dx) * 0.16 + 34;
    const auto controlY = [&](double t) {
        const double w = 1 + 0.35 * std::exp(-4.5 * t) * std::sin(11 * t);
        return a.y + 1.35 * sag * w;
    };
    // The 5.5-point line width identifies a cable, and the first one drawn is cable 1. If there is
    // none, the empty path fails the element count below.
    const auto firstCable = [&] {
        for (const auto& op : record(*view))
            if (op.kind == plat::DrawOp::Kind::Stroke && op.path.lineWidth == 5.5) return op.path;
        return plat::BezierPath();
    };
    for (double t : {0.1, 1.0}) {
        clock->advanceTo(500 + t);
        const plat::BezierPath cable = firstCable();
        // The cable is one move to its start followed by one cubic curve, whose points are the two
        // controls and then the end.
        ASSERT_EQ(cable.elements().size(), 2u);
        const auto& curve = cable.elements()[1];
        EXPECT_EQ(cable.elements()[0].points[0].x, a.x);
        EXPECT_NEAR(curve.points[0].x, a.x + 0.12 * dx, 1e-9);
        EXPECT_NEAR(curve.points[0].y, controlY(t), 1e-9) << t;
        EXPECT_NEAR(curve.points[1].y, controlY(t), 1e-9) << t;
        EXPECT_NEAR(curve.points[2].x, b.x, 1e-9);
    }
    // At t = 100 the exponential has vanished, so that value serves as the resting position. The
    // drop is about 13 points beyond it at 0.1 s and about 0.25 points short of it at 1 s.
    EXPECT_GT(controlY(0.1) - controlY(100), 10);            // swinging
    EXPECT_LT(std::abs(controlY(1.0) - controlY(100)), 0.5); // still
}

TEST(RackRear, CablesLightenWithTheOutputLevel) {
    for (double db : {-60.0, 0.0}) {
        RackHost host;
        ASSERT_EQ(host.start(), noErr);
        host.fill(static_cast<float>(std::pow(10.0, db / 20)));
        ASSERT_EQ(host.render(), noErr);
        // The expected colour is worked out from the level the rack reports, not from `db`. The
        // two may differ by up to 0.01 dB, which could shift a colour by far more than the 1e-9
        // allowed below.
        const double level = host.get(orv::rack::kOutLevel);
        ASSERT_NEAR(level, db, 0.01);
        auto view = openView(host);
        view->toggleRear();
        std::vector<plat::Color> cables;
        for (const auto& op : record(*view))
            if (op.kind == plat::DrawOp::Kind::Stroke && op.path.lineWidth == 5.5)
                cables.push_back(op.color);
        // Six slots in a chain need seven cables, counting those from the input and to the output;
        // the seventh takes the first colour again.
        const int plain[] = {0xC8302A, 0xE0B03A, 0x3A7BD5, 0x4AA35A, 0xD9772F, 0x8E5CC8, 0xC8302A};
        ASSERT_EQ(cables.size(), 7u);
        // At -60 dB the fraction is -0.5 and is clamped to 0, leaving the plain colours. At 0 dB
        // it is 1 and the lift is 0.18, so a red of 200/255 = 0.784 rises to 0.784 + 0.18 × 0.216
        // = 0.823.
        const double lift = std::clamp((level + 40) / 40, 0.0, 1.0) * 0.18;
        for (int k = 0; k < 7; ++k) {
            const double red = ((plain[k] >> 16) & 0xFF) / 255.0;
            EXPECT_NEAR(cables[k].red, red + lift * (1 - red), 1e-9) << db << " cable " << k;
        }
    }
}

// Each back plate: its caption, and under a dark lamp "THRU" unless the slot is switched on with
// its module loaded.
TEST(RackRear, BackPlatesShowTheSlotsAndWhichOnesPassThrough) {
    // The slots cover every reason for a dark lamp: slot 3 is loaded but switched off, slot 5
    // names a component that cannot be opened, and the rest are empty. Only slot 2 is lit. Calls
    // count slots from 0, captions from 1.
    RackHost host;
    ASSERT_TRUE(host.loadModule(1, kModuleA, "THRUSTA"));
    ASSERT_TRUE(host.loadModule(2, kModuleA, "OFFMOD"));
    host.set(orv::rack::slotSwitch(2), 0);
    host.rack->load(4, effect(kUnregistered), "GONE", nullptr);
    RackHost emptyHost;
    RackHost other; // a unit that is not a rack: the view has no rack object
    ASSERT_TRUE(other.loadModule(0));

    struct Case {
        AudioUnit au;
        std::vector<std::string> captions;
        std::vector<bool> lit;
    };
    const std::vector<std::string> empty(6, "EMPTY");
    const Case cases[] = {
        {host.au,
         {"EMPTY", "2  THRUSTA", "3  OFFMOD", "EMPTY", "5  GONE", "EMPTY"},
         {false, true, false, false, false, false}},
        {emptyHost.au, empty, std::vector<bool>(6, false)},
        {other.rack->units[0].load(), empty, std::vector<bool>(6, false)},
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<RackView>();
        view->initWithAU(c.au);
        view->toggleRear();
        const auto ops = record(*view);
        const plat::Bitmap b = picture(*view, 240);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // Strips repeat every 386/3 points and are 374/3 wide, so half a width is added to
            // reach the middle: slot 2's is 96 + 128.67 + 62.33 = 287.
            const double mid = 96 + 386.0 / 3 * i + 374.0 / 6;
            EXPECT_NE(findText(ops, c.captions[i], {mid, 173}), nullptr) << c.captions[i];
            // Comparing the two truth values checks both directions: "THRU" must be absent under a
            // lit lamp and present under a dark one.
            EXPECT_EQ(findText(ops, "THRU", {mid, 238}) == nullptr, c.lit[i]);
            const int lamp = rgbAt(b, mid, 222);
            // A lit lamp is recognised by its blue byte alone; on failure the whole colour is
            // printed in hexadecimal.
            EXPECT_EQ((lamp & 0xFF) > 0xE0, c.lit[i]) << std::hex << lamp;
        }
    }
    // The described slots carry their look's colour stripe: THRUSTA's face and accent.
    const auto ops = [&] {
        auto view = openView(host);
        view->toggleRear();
        return record(*view);
    }();
    const double mid = 96 + 386.0 / 3 + 374.0 / 6;
    const orv::rack::ModuleLook& look = orv::rack::lookFor("THRUSTA");
    const auto filled = [&](CGRect r, int colour) {
        return std::any_of(ops.begin(), ops.end(), [&](const plat::DrawOp& op) {
            return op.kind == plat::DrawOp::Kind::Fill && sameRect(op.bounds, r) &&
                   std::abs(op.color.red - orv::ui::rgb(colour, 1).red) < 1e-9;
        });
    };
    // The stripe is 40 points wide and centred on the plate: 26 points of face colour from mid -
    // 20 to mid + 6, then 14 of accent up to mid + 20.
    EXPECT_TRUE(filled({{mid - 20, 180}, {26, 3}}, look.face));
    EXPECT_TRUE(filled({{mid + 6, 180}, {14, 3}}, look.accent));
}

} // namespace
} // namespace racktest
