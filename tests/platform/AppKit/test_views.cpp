/*
 * Drives a small tree of views through a window that needs no screen. A flipped root holds a
 * flipped panel and an unflipped meter, and all three write the events and window changes they
 * receive to one shared log, which the tests compare with the expected routing, coordinates and
 * click counts. Putting the tree into a window adds lines as well, so tests that look at later
 * events clear the log first. Other tests cover timers bound to a view's time in a window, frame
 * notifications, rendering, dirty areas and coordinate conversion. Time comes from a virtual
 * clock, so click intervals and ticks are exact.
 */
#include <AppKit/Canvas.h>
#include <AppKit/HeadlessWindow.h>
#include <AppKit/NotificationCenter.h>
#include <AppKit/RunLoop.h>
#include <AppKit/Timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using plat::Event;
using plat::EventType;

// A view that logs what reaches it, in its own coordinates.
class ProbeView : public plat::View {
public:
    ProbeView(std::string name, CGRect frame, bool flipped, std::vector<std::string>* log)
        : View(frame), name_(std::move(name)), flipped_(flipped), log_(log) {}
    bool isFlipped() const override { return flipped_; }
    bool acceptsFirstResponder() const override { return acceptsKeys; }

    void mouseDown(const Event& e) override { note("down", e, e.clickCount); }
    // Drags are logged with a fixed 0, so the click count of a drag event is not checked anywhere.
    void mouseDragged(const Event& e) override { note("drag", e, 0); }
    void mouseUp(const Event& e) override { note("up", e, e.clickCount); }
    void rightMouseDown(const Event& e) override { note("right", e, e.clickCount); }
    void scrollWheel(const Event& e) override {
        // std::to_string writes six decimals, so a delta of 1 appears as 1.000000 and tests
        // compare only the start of the line.
        log_->push_back(name_ + " scroll " + std::to_string(e.scrollingDeltaY) +
                        (e.hasPreciseScrollingDeltas ? " precise" : " lines"));
    }
    void keyDown(const Event& e) override {
        log_->push_back(name_ + " key " + std::to_string(e.keyCode));
    }
    // Called on entering and on leaving; window() already gives the new state by then.
    void viewDidMoveToWindow() override {
        log_->push_back(name_ + (window() ? " in window" : " out of window"));
    }
    void viewDidChangeBackingProperties() override {
        log_->push_back(name_ + " scale " + std::to_string(int(backingScaleFactor())));
    }
    void drawRect(CGRect) override {
        if (fill) plat::currentCanvas()->fillRect(*fill, plat::Color::fromRGB(0xff0000));
        ++draws;
    }

    bool acceptsKeys = false;
    // In the view's own coordinates, so the same rectangle sits at the top of a flipped view and
    // at the bottom of an unflipped one.
    std::optional<CGRect> fill;
    int draws = 0;

private:
    void note(const char* what, const Event& e, int clicks) {
        // A null view stands for the window, so this turns the window position into the view's own
        // coordinates.
        CGPoint p = convertPointFromView(e.locationInWindow, nullptr);
        char text[160];
        // %g drops trailing zeros, which lets the expected lines say 10,20.
        std::snprintf(text, sizeof text, "%s %s %g,%g clicks=%d shift=%d", name_.c_str(), what, p.x,
                      p.y, clicks, e.shift() ? 1 : 0);
        log_->push_back(text);
    }
    std::string name_;
    bool flipped_;
    std::vector<std::string>* log_;
};

struct ViewsTest : ::testing::Test {
    std::shared_ptr<plat::VirtualClock> clock = std::make_shared<plat::VirtualClock>(10);
    // Declared before the views, which keep a plain pointer to it, so that it is destroyed after
    // them.
    std::vector<std::string> log;
    std::shared_ptr<ProbeView> root =
        std::make_shared<ProbeView>("root", CGRectMake(0, 0, 300, 200), true, &log);
    // Flipped, top left of the root.
    std::shared_ptr<ProbeView> panel =
        std::make_shared<ProbeView>("panel", CGRectMake(10, 10, 100, 50), true, &log);
    // Not flipped: its y runs upward from its bottom edge (window y 150).
    std::shared_ptr<ProbeView> meter =
        std::make_shared<ProbeView>("meter", CGRectMake(150, 100, 100, 50), false, &log);

    void SetUp() override {
        plat::RunLoop::main().setClock(clock);
        root->addSubview(panel);
        root->addSubview(meter);
    }
    void TearDown() override { plat::RunLoop::main().setClock(nullptr); }
};

// The panel starts at (10, 10), so window (20, 30) is 10,20 inside it, and the drag to (400, 300)
// is 390,290. The meter covers window y 100 to 150 and counts upward, so (160, 140) is 10,10. The
// point (5, 190) hits neither and goes to the root.
TEST_F(ViewsTest, PressesDragsAndReleasesReachTheRightViewInItsOwnCoordinates) {
    plat::HeadlessWindow window(root);
    log.clear();
    window.mouseDown({20, 30}, plat::kEventModifierFlagShift);
    window.mouseDragged({400, 300}); // outside every view: still the pressed one
    window.mouseUp({400, 300});
    window.click({160, 140});
    window.click({5, 190});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "panel down 10,20 clicks=1 shift=1",
                       "panel drag 390,290 clicks=0 shift=0",
                       "panel up 390,290 clicks=1 shift=0",
                       "meter down 10,10 clicks=1 shift=0",
                       "meter up 10,10 clicks=1 shift=0",
                       "root down 5,190 clicks=1 shift=0",
                       "root up 5,190 clicks=1 shift=0",
                   }));
}

TEST_F(ViewsTest, ClickCountsFollowTimeAndDistance) {
    plat::HeadlessWindow window(root);
    struct Step {
        double waitSeconds;
        CGPoint at;
        int expectedClicks;
    };
    // A press continues the count when it is both soon and near: 0.2 s and a point or two away
    // goes from 1 to 2 to 3. A wait of 0.6 s starts again at 1, and so does a move of 10 points
    // even after only 0.1 s.
    const Step steps[] = {
        {0, {20, 20}, 1},   {0.2, {21, 22}, 2}, {0.2, {20, 20}, 3}, // a triple click
        {0.6, {20, 20}, 1},                                         // too late
        {0.1, {30, 20}, 1},                                         // moved too far
    };
    for (const Step& s : steps) {
        // The clock moves only here, so the press and release of one step happen at the same
        // instant.
        clock->advance(s.waitSeconds);
        log.clear();
        window.mouseDown(s.at);
        window.mouseUp(s.at);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find("clicks=" + std::to_string(s.expectedClicks)), std::string::npos)
            << log[0];
    }
}

TEST_F(ViewsTest, ScrollGoesUnderThePointerAndKeysToTheFirstResponder) {
    plat::HeadlessWindow window(root);
    log.clear();
    window.scrollWheel({20, 20}, 3, false);
    window.scrollWheel({160, 140}, 12, true);
    window.keyDown(plat::kKeyCodeTab);
    meter->acceptsKeys = true;
    window.click({160, 140}); // a click makes an accepting view first responder
    log.clear();
    window.keyDown(plat::kKeyCodeLeftArrow);
    EXPECT_EQ(window.firstResponder(), meter.get());
    // The window must forget a first responder that leaves the tree, or it would go on sending
    // keys to a view that is no longer in it.
    meter->removeFromSuperview();
    EXPECT_EQ(window.firstResponder(), nullptr);
    log.clear();
    // With no first responder the key goes to the content view. 53 is the platform's key code for
    // Escape.
    window.keyDown(plat::kKeyCodeEscape);
    EXPECT_EQ(log, (std::vector<std::string>{"root key 53"}));
}

TEST_F(ViewsTest, UnhandledEventsPassToTheSuperview) {
    // A plain view handles nothing itself, so whatever hits it has to travel up to the panel.
    auto plain = std::make_shared<plat::View>(CGRectMake(0, 0, 40, 40));
    panel->addSubview(plain);
    plat::HeadlessWindow window(root);
    log.clear();
    // Window (15, 15) is (5, 5) in the panel, which lies under the plain view's 40 by 40 area.
    window.mouseDown({15, 15});
    window.scrollWheel({15, 15}, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "panel down 5,5 clicks=1 shift=0");
    // rfind with position 0 only matches at the start of the line.
    EXPECT_EQ(log[1].rfind("panel scroll 1", 0), 0u);
}

TEST_F(ViewsTest, HiddenAndRemovedViewsGetNoEvents) {
    plat::HeadlessWindow window(root);
    panel->setHidden(true);
    log.clear();
    window.click({20, 20});
    // The hidden panel does not block the click: the root below it receives it at the same place.
    EXPECT_EQ(log.front(), "root down 20,20 clicks=1 shift=0");
    panel->setHidden(false);

    window.mouseDown({160, 140});
    meter->removeFromSuperview(); // the pressed view leaves during the press
    log.clear();
    window.mouseDragged({170, 140});
    window.mouseUp({170, 140});
    // The rest of the gesture is dropped; it does not pass to the root, although that now lies
    // under the pointer.
    EXPECT_EQ(log, std::vector<std::string>{});
}

// The life cycle a panel view relies on to run its poll timer only while it is on screen.
class PollingView : public plat::View {
public:
    using View::View;
    // The old timer goes first in every case, so a move from one window to another cannot leave
    // two running, and a view without a window has none.
    void viewDidMoveToWindow() override {
        if (timer) timer->invalidate();
        timer.reset();
        if (!window()) return;
        // The block holds the view weakly. A strong reference would form a cycle, view to timer to
        // block to view, and the view would never be freed. The tick count is touched only if the
        // view can still be found.
        std::weak_ptr<View> weak = weak_from_this();
        timer = plat::Timer::scheduledTimer(1.0 / 30, true, [weak, this](plat::Timer&) {
            if (weak.lock()) ++ticks;
        });
    }
    // The loop can keep a scheduled timer alive without this view's handle, so the destructor has
    // to cancel it.
    ~PollingView() override {
        if (timer) timer->invalidate();
    }
    std::shared_ptr<plat::Timer> timer;
    int ticks = 0;
};

TEST_F(ViewsTest, AViewOutOfItsWindowStopsReceivingTicks) {
    // The view needs a shared owner, because weak_from_this() gives an empty pointer without one
    // and no tick would be counted.
    auto poller = std::make_shared<PollingView>(CGRectMake(0, 0, 10, 10));
    plat::HeadlessWindow window(root);
    // The window already holds the root, so adding the view puts it in the window and starts its
    // timer.
    root->addSubview(poller);
    plat::RunLoop::main().runFor(1.0);
    EXPECT_EQ(poller->ticks, 30);

    poller->removeFromSuperview();
    plat::RunLoop::main().runFor(1.0);
    EXPECT_EQ(poller->ticks, 30);

    root->addSubview(poller);
    plat::RunLoop::main().runFor(0.5);
    // Being added again starts a new timer: half a second at 30 ticks a second brings 30 up to 45.
    EXPECT_EQ(poller->ticks, 45);

    // Taking away the content view removes the whole tree from the window, so the nested poller
    // must be told too.
    window.setContentView(nullptr); // the window closes
    plat::RunLoop::main().runFor(0.5);
    EXPECT_EQ(poller->ticks, 45);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), 0u);
}

TEST_F(ViewsTest, WindowLifeCycleAndBackingScaleReachEveryView) {
    {
        plat::HeadlessWindow window(root);
        // The order in which the views are told is not part of the check, so the log is sorted
        // before comparing.
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log, (std::vector<std::string>{"meter in window", "panel in window",
                                                 "root in window"}));
        EXPECT_EQ(panel->window(), &window);
        log.clear();
        window.setBackingScaleFactor(2);
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log,
                  (std::vector<std::string>{"meter scale 2", "panel scale 2", "root scale 2"}));
        EXPECT_DOUBLE_EQ(meter->backingScaleFactor(), 2);
        // The window is destroyed at the end of this scope, and the lines logged after this point
        // come from that.
        log.clear();
    }
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"meter out of window", "panel out of window",
                                             "root out of window"}));
    EXPECT_EQ(panel->window(), nullptr);
}

TEST_F(ViewsTest, FrameChangesAreAnnouncedAndResizeTheWindow) {
    plat::HeadlessWindow window(root, 2);
    EXPECT_EQ(window.pixelWidth(), 600);
    int announced = 0;
    // The address of the counter serves only as the observer's identity, for removal later.
    plat::NotificationCenter::defaultCenter().addObserver(
        &announced, plat::kViewFrameDidChangeNotification, root.get(),
        [&](const plat::Notification& n) {
            EXPECT_EQ(n.object, root.get());
            ++announced;
        });
    root->setFrameSize({480, 330});
    root->setFrameSize({480, 330}); // no change, no announcement
    // This silences the announcement only. The window still follows the next size: 500 by 330
    // points at scale 2 is 1000 by 660 pixels.
    root->setPostsFrameChangedNotifications(false);
    root->setFrameSize({500, 330});
    // The block refers to local variables, and the default center outlives this test, so the
    // observer has to go before they do.
    plat::NotificationCenter::defaultCenter().removeObserver(&announced);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(window.pixelWidth(), 1000);
    EXPECT_EQ(window.pixelHeight(), 660);
}

TEST_F(ViewsTest, RenderingPlacesFlippedAndUnflippedViewsAtTheBackingScale) {
    panel->fill = CGRectMake(0, 0, 50, 25); // top-left quarter of the panel
    meter->fill = CGRectMake(0, 0, 50, 25); // bottom-left quarter of the meter
    plat::HeadlessWindow window(root, 2);
    plat::Bitmap picture = window.render();
    ASSERT_EQ(picture.pixelWidth(), 600);
    ASSERT_EQ(picture.pixelHeight(), 400);
    // Takes window points and doubles them to reach pixels at scale 2; only fully opaque red
    // counts.
    auto red = [&](double x, double y) {
        return picture.argbAt(int(x * 2), int(y * 2)) == 0xffff0000u;
    };
    // Window (12, 12) is 2,2 in the panel, inside the fill, and (12, 40) is 2,30, below its 25
    // points. In the meter (152, 148) is 2 points above the bottom edge and inside, while (152,
    // 102) is 48 above it and outside.
    EXPECT_TRUE(red(12, 12));
    EXPECT_FALSE(red(12, 40));
    EXPECT_TRUE(red(152, 148));
    EXPECT_FALSE(red(152, 102));
    // Rendering clears the display request of the views and the window.
    EXPECT_FALSE(panel->needsDisplay());
    EXPECT_FALSE(window.needsDisplay());

    // A view with a hidden flag is neither drawn nor asks for display.
    panel->setHidden(true);
    int drawsBefore = panel->draws;
    picture = window.render();
    EXPECT_FALSE(red(12, 12));
    EXPECT_EQ(panel->draws, drawsBefore);
}

TEST_F(ViewsTest, DirtyAreasAccumulateUntilDrawn) {
    plat::HeadlessWindow window(root);
    // A first render clears the request that a new window starts with, so only the two areas below
    // count.
    window.render();
    panel->setNeedsDisplayInRect(CGRectMake(0, 0, 10, 10));
    panel->setNeedsDisplayInRect(CGRectMake(20, 20, 500, 10)); // clipped to the bounds
    EXPECT_TRUE(window.needsDisplay());
    // The second area is cut to 80 points wide at the panel's right edge. The result is the one
    // rectangle around both, from (0, 0) to (100, 30), including the gap between them.
    EXPECT_EQ(panel->dirtyRect(), CGRectMake(0, 0, 100, 30));
    window.render();
    EXPECT_FALSE(window.needsDisplay());
}

TEST_F(ViewsTest, ConvertingBetweenViews) {
    plat::HeadlessWindow window(root);
    CGPoint inMeter = panel->convertPointToView({0, 0}, meter.get());
    // The panel's top left is window (10, 10); the meter's y runs up from window y 150.
    EXPECT_EQ(inMeter, CGPointMake(-140, 140));
    // Converting back must undo the first conversion exactly, including the change of y direction.
    EXPECT_EQ(meter->convertPointToView(inMeter, panel.get()), CGPointMake(0, 0));
    // The meter's origin is its bottom edge, but the window counts downward, so the converted
    // rectangle starts at the top edge, y 100 and not 150.
    EXPECT_EQ(meter->convertRectToView(meter->bounds(), nullptr), CGRectMake(150, 100, 100, 50));
}

} // namespace
