// The panel view in a headless window: its size for zoom and drawer, the 30 Hz poll while it is
// in a window, events handed to the controller, and the static layer at the window's pixel
// density.
#include "PanelTestSupport.h"

#include "framework/ui/PanelView.h"

#include <AppKit/Canvas.h>
#include <AppKit/HeadlessWindow.h>

using namespace orv::ui;
using namespace orv::ui::paneltest;

namespace {

// Runs a real panel view in a headless window and counts what reaches its controller. TestView
// builds the controller in initWithAU and gives it hooks that write to one Counters object, which
// the fixture owns and the tests read. Events, rendering and window changes come in through
// HeadlessWindow, while time passes only when a test runs the main run loop. The fixture's
// counters outlive the views, which are locals of each test, so hooks may still write to them
// while a view is going away.
struct Counters {
    int polls = 0;
    int detaches = 0;
    int staticRenders = 0;
    std::vector<std::string> presses;
};

class TestView : public PanelView {
public:
    explicit TestView(Counters& counters) : counters_(counters) {}

    void initWithAU(AudioUnit au) override {
        auto pc = std::make_unique<PanelController>(au, CGSize{960, 330}, "paneltest");
        pc->drawerHeight = 132;
        pc->loadDrawerState();
        pc->controls.push_back(control(kKnob, kGain, {200, 200}, 20));
        // The hooks capture the counters and not the view, because detachHook still fires while
        // the view is being destroyed.
        Counters& n = counters_;
        pc->pollHook = [&n](PanelController&) {
            ++n.polls;
            // Never asks for a redraw, so a display request after a poll must come from a real
            // change.
            return false;
        };
        pc->detachHook = [&n] { ++n.detaches; };
        pc->staticHook = [&n](PanelController&) {
            ++n.staticRenders;
            plat::currentCanvas()->fillRect(CGRectMake(100, 100, 10, 10),
                                            plat::Color::fromRGB(0xFF0000));
        };
        // Presses in the top-left corner are logged and kept from the controls.
        pc->mouseHook = [&n](PanelController&, CGPoint p, int phase, int clicks, bool shift) {
            // Only a press, phase 0, is judged by its place; later phases are taken wherever they
            // land. A press at (200, 200) is refused here and goes on to the knob.
            if (phase == 0 && (p.x > 50 || p.y > 50)) return false;
            n.presses.push_back(std::to_string(phase) + " c" + std::to_string(clicks) +
                                (shift ? " shift" : ""));
            return true;
        };
        // All hooks must be set by now: ownership moves to the view, and the one poll made during
        // installation already goes through pollHook.
        installController(std::move(pc));
    }

private:
    Counters& counters_;
};

class PanelViewTest : public PanelFixture {
protected:
    std::shared_ptr<TestView> makeView() {
        auto v = std::make_shared<TestView>(n);
        // Called once a shared pointer owns the view, since the controller keeps a weak reference
        // to it.
        v->initWithAU(au);
        return v;
    }
    Counters n;
};

TEST_F(PanelViewTest, SizeFollowsTheStoredZoomAndTheDrawer) {
    auto v = makeView();
    EXPECT_EQ(v->frame(), CGRectMake(0, 0, 960, 330));
    EXPECT_EQ(n.polls, 1) << "the initialiser polls once";
    EXPECT_EQ(v->controller()->view.lock(), v);
    EXPECT_TRUE(v->isFlipped());
    EXPECT_TRUE(v->isOpaque());
    EXPECT_TRUE(v->acceptsFirstMouse(nullptr));
    EXPECT_FALSE(v->mouseDownCanMoveWindow());

    // Both keys are written before the view is made, because they are read while it is being set
    // up. The open drawer adds 132 to the height: (330 + 132) * 1.5 = 693.
    plat::UserDefaults::standard().setDouble("QUORVEL.paneltest.uiScale", 1.5);
    plat::UserDefaults::standard().setBool("QUORVEL.paneltest.drawerOpen", true);
    v = makeView();
    EXPECT_EQ(v->frame().size, (CGSize{1440, 693}));

    plat::HeadlessWindow window(v);
    v->controller()->toggleDrawer();
    EXPECT_EQ(v->frame().size, (CGSize{1440, 495}));
    EXPECT_EQ(window.contentSize(), (CGSize{1440, 495}));

    // The grip zooms the view while it is dragged: 96 view points right is +0.1.
    window.mouseDown({1430, 485});
    window.mouseDragged({1430 + 96, 485});
    EXPECT_NEAR(v->controller()->scale, 1.6, 1e-12);
    // 960 * 1.6 = 1536 and 330 * 1.6 = 528: the window follows the view during the drag, before
    // the button is released.
    EXPECT_EQ(window.contentSize(), (CGSize{1536, 528}));
    window.mouseUp({1430 + 96, 485});

    v->controller()->scale = 1.0 / 3; // rounded to whole points, halves away from zero
    // Assigning scale or size does not resize anything by itself; the hook applies them to the
    // frame. It takes 1/3 as given, although a stored zoom that small would be refused.
    v->controller()->resizeHook();
    EXPECT_EQ(v->frame().size, (CGSize{320, 110}));
    v->controller()->scale = 0.75;
    v->controller()->size = {962, 330};
    v->controller()->resizeHook();
    EXPECT_EQ(v->frame().size, (CGSize{722, 248})); // 721.5 and 247.5
}

TEST_F(PanelViewTest, PollsAt30HzOnlyWhileInAWindow) {
    // Other timers may exist already, so the later counts are compared with this one and not with
    // zero.
    const std::size_t timersBefore = plat::RunLoop::main().timerCount();
    auto v = makeView();
    plat::RunLoop::main().runFor(1);
    EXPECT_EQ(n.polls, 1) << "no polling outside a window";

    auto window = std::make_unique<plat::HeadlessWindow>(v);
    // Rendering clears the pending redraw, so needsDisplay below reports only what the polls ask
    // for.
    window->render();
    plat::RunLoop::main().runFor(1);
    // One poll from the initialiser and 30 from one second of the timer.
    EXPECT_EQ(n.polls, 31);
    EXPECT_FALSE(v->needsDisplay()) << "nothing changed";
    setParameter(kGain, 12);
    // Just long enough for one more tick of the timer.
    plat::RunLoop::main().runFor(1.0 / 30);
    EXPECT_EQ(v->controller()->controls[0].value, 12);
    EXPECT_TRUE(v->needsDisplay()) << "a changed value asks for a redraw";

    window->setContentView(nullptr);
    EXPECT_EQ(n.detaches, 1);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), timersBefore);
    const int polls = n.polls;
    plat::RunLoop::main().runFor(1);
    EXPECT_EQ(n.polls, polls);

    // The same view can go back into a window: its timer starts again, and entering counts as no
    // detach.
    window->setContentView(v);
    plat::RunLoop::main().runFor(1);
    EXPECT_EQ(n.polls, polls + 30);
    EXPECT_EQ(n.detaches, 1);

    window.reset(); // the window lets go of the view: it leaves the window first
    EXPECT_EQ(n.detaches, 2);
    v.reset(); // and going away tells the controller once more
    EXPECT_EQ(n.detaches, 3);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), timersBefore);
    // A timer that outlived the view would fire here and call into a destroyed object.
    plat::RunLoop::main().runFor(0.5);
}

TEST_F(PanelViewTest, EventsReachTheControllerInViewPoints) {
    auto v = makeView();
    plat::HeadlessWindow window(v);
    window.render();

    window.mouseDown({10, 10}, plat::kEventModifierFlagShift);
    EXPECT_TRUE(v->needsDisplay());
    window.mouseUp({10, 10});
    window.mouseDown({10, 10}); // no time passed: a double click
    window.mouseUp({10, 10});
    // Each entry is the phase, the click count and the modifier. Releases report 0 clicks whatever
    // the press had.
    EXPECT_EQ(n.presses, (std::vector<std::string>{"0 c1 shift", "2 c0", "0 c2", "2 c0"}));

    setParameter(kGain, 0);
    // The poll brings the cached value to 0, and the log is cleared after it, so the wheel starts
    // from a known value with no earlier events recorded.
    v->controller()->poll();
    log->clear();
    window.scrollWheel({200, 200}, 3);         // three wheel notches
    window.scrollWheel({200, 200}, -12, true); // a trackpad's 12 points count as 1.2
    // A notch is worth 1/150 of a span of 48, so three give 0.96. The trackpad then takes off 1.2
    // / 150 * 48 = 0.384, which leaves 0.576.
    const double afterWheel = 3.0 / 150 * 48;
    expectEvents(log->events, {{kSet, kGain, float(afterWheel)},
                               {kSet, kGain, float(afterWheel - 1.2 / 150 * 48)}});

    window.render();
    log->clear();
    window.mouseDown({200, 200});
    window.mouseDragged({200, 200 - 45});
    EXPECT_TRUE(v->needsDisplay());
    // Released 55 points above the last drag position, yet only one set event is expected: the
    // release ends the gesture without moving the value. The drag of 45 points upwards alone gives
    // the +12.
    window.mouseUp({200, 100});
    const float start = float(afterWheel - 1.2 / 150 * 48);
    expectEvents(log->events, {{kBegin, kGain}, {kSet, kGain, start + 12}, {kEnd, kGain}});
}

TEST_F(PanelViewTest, StaticLayerFollowsTheWindowsPixelDensity) {
    plat::UserDefaults::standard().setDouble("QUORVEL.paneltest.uiScale", 1.5);
    auto v = makeView();
    plat::HeadlessWindow window(v, 1);
    EXPECT_EQ(v->controller()->backingScale, 1);

    // The red square at (100, 100, 10, 10) panel points lands at 150..165 window points.
    plat::Bitmap picture = window.render();
    EXPECT_EQ(n.staticRenders, 1);
    EXPECT_EQ(v->controller()->staticCache->pixelWidth(), 1440);
    EXPECT_EQ(picture.argbAt(157, 157), 0xFFFF0000u);
    EXPECT_NE(picture.argbAt(167, 157), 0xFFFF0000u);
    // Nothing changed, so the cached layer is drawn again and staticHook does not run.
    window.render();
    EXPECT_EQ(n.staticRenders, 1);

    window.setBackingScaleFactor(2);
    EXPECT_EQ(v->controller()->backingScale, 2);
    EXPECT_FALSE(v->controller()->staticCache) << "released at once";
    EXPECT_TRUE(v->needsDisplay());
    picture = window.render();
    EXPECT_EQ(n.staticRenders, 2);
    // 960 points * 1.5 zoom * 2 pixels per point. The square now covers pixels 300 to 330, so 301
    // is inside and 331 is outside.
    EXPECT_EQ(v->controller()->staticCache->pixelWidth(), 2880);
    EXPECT_EQ(picture.argbAt(301, 301), 0xFFFF0000u);
    EXPECT_NE(picture.argbAt(331, 301), 0xFFFF0000u);
}

} // namespace
