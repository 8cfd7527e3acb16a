// A real window on an X server (the test runs under Xvfb); input comes through XTest, the way a
// user's mouse and keyboard would send it.
#include <AppKit/Canvas.h>
#include <AppKit/Menu.h>
#include <AppKit/RunLoop.h>
#include <AppKit/X11Window.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Turns the mouse, wheel and key events it receives into lines of text, so a test can compare a
// whole sequence, order included, with a list of strings.
class PanelProbe : public plat::View {
public:
    PanelProbe() : View(CGRectMake(0, 0, 300, 200)) {}
    // Puts the origin at the top left as X does, so a point passed to screenPoint shows up in the
    // log with the same numbers.
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const plat::Event& e) override { note("down", e); }
    void mouseDragged(const plat::Event& e) override { note("drag", e); }
    void mouseUp(const plat::Event& e) override { note("up", e); }
    void scrollWheel(const plat::Event& e) override {
        log.push_back("scroll " + std::to_string(int(e.scrollingDeltaY)) +
                      (e.hasPreciseScrollingDeltas ? " precise" : " lines"));
    }
    void keyDown(const plat::Event& e) override {
        log.push_back("key " + std::to_string(e.keyCode));
    }
    void drawRect(CGRect) override {
        // The drawing test samples a pixel inside this square, so its place and colour must match
        // what that test expects.
        plat::currentCanvas()->fillRect(CGRectMake(0, 0, 50, 50), plat::Color::fromRGB(0xff0000));
    }
    std::vector<std::string> log;

private:
    void note(const char* what, const plat::Event& e) {
        // A null view means the point is in window coordinates. %g prints whole values without
        // decimals, which is why the log reads "120,80".
        CGPoint p = convertPointFromView(e.locationInWindow, nullptr);
        char text[128];
        std::snprintf(text, sizeof text, "%s %g,%g clicks=%d shift=%d", what, p.x, p.y,
                      e.clickCount, e.shift() ? 1 : 0);
        log.push_back(text);
    }
};

struct X11WindowTest : ::testing::Test {
    Display* input = nullptr; // the test's own connection, for XTest
    void SetUp() override {
        // One connection stays open for the whole run, so the server never sees its last
        // client leave (which makes Xvfb reset) between two tests.
        static Display* shared = XOpenDisplay(nullptr);
        input = shared;
        // GTEST_SKIP returns from SetUp and the test body is then not run, so the tests may use
        // the connection without checking it.
        if (!input)
            GTEST_SKIP() << "no X server could be reached (DISPLAY="
                         << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset")
                         << "); run under xvfb-run";
        int ev, err, major, minor;
        if (!XTestQueryExtension(input, &ev, &err, &major, &minor))
            GTEST_SKIP() << "the X server has no XTest extension";
    }

    // Runs the main loop in 20 ms slices until the condition holds or the time is up. The
    // condition is asked once more at the end, so a change in the last slice still counts. It is
    // called at least twice and should have no side effects.
    template <typename Pred> static bool runUntil(Pred done, double seconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            plat::RunLoop::main().runFor(0.02);
        return done();
    }
    // Where a window point is on the screen.
    CGPoint screenPoint(const plat::X11Window& w, CGPoint p) {
        // XTest moves the pointer in screen coordinates, while the tests think in window ones. The
        // server is asked because it knows where the window really ended up.
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(w.display(), w.xid(), DefaultRootWindow(w.display()), int(p.x),
                              int(p.y), &x, &y, &child);
        return {double(x), double(y)};
    }
    void moveTo(CGPoint screen) {
        // Screen number -1 means the screen the pointer is already on. Xlib buffers requests, so
        // without the flush the event could sit in this process while the test waits for it.
        XTestFakeMotionEvent(input, -1, int(screen.x), int(screen.y), CurrentTime);
        XFlush(input);
    }
    void button(unsigned b, bool press) {
        XTestFakeButtonEvent(input, b, press, CurrentTime);
        XFlush(input);
    }
    void key(KeySym sym, bool press) {
        // XTest takes keycodes, so the symbol is first looked up in the server's current keyboard
        // mapping.
        XTestFakeKeyEvent(input, XKeysymToKeycode(input, sym), press, CurrentTime);
        XFlush(input);
    }
    // True once a menu (an override-redirect window) is on the screen.
    static bool popupShown(Display* d) {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        bool shown = false;
        // Menus are direct children of the root window because override-redirect windows are left
        // alone by a window manager. The map state is checked as well, since such a window can
        // exist before it is visible.
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !shown; ++i) {
                XWindowAttributes a{};
                shown = XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
                        a.map_state == IsViewable;
            }
            // The list belongs to the caller, and it is null when the root has no children.
            if (children) XFree(children);
        }
        return shown;
    }
    static bool viewable(const plat::X11Window& w) {
        XWindowAttributes a{};
        XGetWindowAttributes(w.display(), w.xid(), &a);
        return a.map_state == IsViewable;
    }
};

TEST_F(X11WindowTest, ClicksWheelKeysAndShiftReachTheView) {
    auto view = std::make_shared<PanelProbe>();
    plat::X11Window window(view, "QUORVEL test");
    ASSERT_TRUE(window.isOpen());
    // Simulated clicks go to whatever lies under the pointer, so nothing may be sent before the
    // window is mapped.
    ASSERT_TRUE(runUntil([&] { return viewable(window); }));

    CGPoint target = screenPoint(window, {120, 80});
    moveTo(target);
    button(1, true);
    button(1, false);
    button(1, true); // at once again: a double click
    button(1, false);
    ASSERT_TRUE(runUntil([&] { return view->log.size() >= 4; })) << view->log.size();
    EXPECT_EQ(view->log, (std::vector<std::string>{
                             "down 120,80 clicks=1 shift=0", "up 120,80 clicks=1 shift=0",
                             "down 120,80 clicks=2 shift=0", "up 120,80 clicks=2 shift=0"}));

    view->log.clear();
    // Without this pause the next press could count as a third click, and the log would not start
    // again at clicks=1.
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // past the double-click time
    key(XK_Shift_L, true);
    button(1, true);
    // Moving with the button held makes a drag. The view is flipped, so going up 30 pixels takes y
    // from 80 to 50.
    moveTo({target.x, target.y - 30});
    button(1, false);
    // Shift is let go after the button, which is why the "up" line still says shift=1.
    key(XK_Shift_L, false);
    // X reports a wheel notch as a press and release of button 4, and the pair must arrive as a
    // single scroll of one line.
    button(4, true); // wheel up one notch
    button(4, false);
    key(XK_Tab, true);
    key(XK_Tab, false);
    ASSERT_TRUE(runUntil([&] { return view->log.size() >= 5; })) << view->log.size();
    EXPECT_EQ(view->log, (std::vector<std::string>{
                             "down 120,80 clicks=1 shift=1", "drag 120,50 clicks=0 shift=1",
                             "up 120,50 clicks=1 shift=1", "scroll 1 lines", "key 48"}));
}

TEST_F(X11WindowTest, DrawsTheViewAndFollowsItsFrame) {
    auto view = std::make_shared<PanelProbe>();
    plat::X11Window window(view);
    ASSERT_TRUE(runUntil([&] { return viewable(window); }));
    // Being viewable does not mean being painted, so the loop gets a little more time to draw
    // before the pixel is read.
    plat::RunLoop::main().runFor(0.1);
    XImage* image = XGetImage(window.display(), window.xid(), 10, 10, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The pixel at 10,10 lies inside the 50 by 50 red square. The mask drops the bits above the 24
    // colour bits, which carry no colour here.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0xff0000u);
    XDestroyImage(image);

    view->setFrameSize({420, 260});
    auto size = [&] {
        // The size comes from the server, so the check covers the real window and not just the
        // view's own frame.
        XWindowAttributes a{};
        XGetWindowAttributes(window.display(), window.xid(), &a);
        return std::pair<int, int>(a.width, a.height);
    };
    EXPECT_TRUE(runUntil([&] { return size() == std::pair<int, int>(420, 260); }))
        << size().first << "x" << size().second;
}

TEST_F(X11WindowTest, PopUpMenusAreChosenWithTheMouse) {
    auto view = std::make_shared<PanelProbe>();
    plat::X11Window window(view);
    ASSERT_TRUE(runUntil([&] { return viewable(window); }));

    plat::Menu menu;
    std::string chosen;
    // The action notes the title, so the test can check both the item popUp returns and the
    // handler that was run.
    auto pick = [&](plat::MenuItem& item) { chosen = item.title; };
    menu.addItem("Init", pick);
    menu.addItem("Gentle", pick);
    menu.addItem("Punchy", pick);

    // The menu is modal: a helper clicks its second row while the main thread waits in it,
    // and presses Escape later in case the click went astray.
    CGPoint origin = screenPoint(window, {20, 20});
    std::atomic<bool> closed{false};
    // The helper opens its own connection, so the two threads do not share one. It gets the origin
    // by value and shares only the atomic flag.
    std::thread user([origin, &closed] {
        Display* d = XOpenDisplay(nullptr);
        // Waits up to 3 seconds (100 times 30 ms) for the menu, because a click sent earlier would
        // land on the window below.
        for (int i = 0; i < 100 && !popupShown(d); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The click lands 37 pixels below the menu's origin: 4 above the first row, 22 for that
        // row, and 11 to reach the middle of the second.
        XTestFakeMotionEvent(d, -1, int(origin.x) + 30, int(origin.y) + 4 + 22 + 11, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        // Gives popUp up to 2 seconds (40 times 50 ms) to return. After that Escape is sent, so a
        // missed click ends in a failed check and not in a hang.
        for (int i = 0; i < 40 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!closed) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
            XFlush(d);
        }
        XCloseDisplay(d);
    });
    auto item = menu.popUp(nullptr, {20, 20}, view.get());
    // The flag is set and the thread joined before the assertions, because a failing ASSERT
    // returns at once and destroying a thread that is still joinable ends the process.
    closed = true;
    user.join();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, "Gentle");
    EXPECT_EQ(chosen, "Gentle");
}

} // namespace
