/*
 * Translates X events into the toolkit's own events and shows the views in two steps: they draw
 * into back_, an image in memory, which is then copied to surface_ on the window. The run loop
 * drives it, first handling events, then updating the cursor, then redrawing what the events
 * changed. Without a connection display_ stays null and the object acts as a plain Window.
 * resizeBuffers and handle don't test for that themselves but rely on their callers.
 */
#include <AppKit/X11Window.h>

#include <AppKit/Canvas.h>
#include <AppKit/Color.h>
#include <AppKit/Cursor.h>
#include <AppKit/RunLoop.h>
#include <AppKit/X11Presenter.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

unsigned modifiersOf(unsigned state) {
    unsigned flags = 0;
    if (state & ShiftMask) flags |= kEventModifierFlagShift;
    if (state & ControlMask) flags |= kEventModifierFlagControl;
    if (state & Mod1Mask) flags |= kEventModifierFlagOption;
    if (state & Mod4Mask) flags |= kEventModifierFlagCommand;
    return flags;
}

// Shift+Tab usually arrives as XK_ISO_Left_Tab, so both symbols give Tab and the Shift flag tells
// them apart. Letters and digits get 0xffff and are known by the event's characters.
unsigned short keyCodeOf(KeySym sym) {
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return kKeyCodeReturn;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return kKeyCodeTab;
    case XK_space:
        return kKeyCodeSpace;
    case XK_BackSpace:
        return kKeyCodeDelete;
    case XK_Escape:
        return kKeyCodeEscape;
    case XK_Left:
        return kKeyCodeLeftArrow;
    case XK_Right:
        return kKeyCodeRightArrow;
    case XK_Down:
        return kKeyCodeDownArrow;
    case XK_Up:
        return kKeyCodeUpArrow;
    default:
        return 0xffff; // no virtual key of the platform's
    }
}

} // namespace

// The answer holds for the moment of the call, as the trial connection is closed again and the
// constructor opens its own.
bool X11Window::canConnect(const char* displayName) {
    Display* d = XOpenDisplay(displayName);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

X11Window::X11Window(std::shared_ptr<View> content, const std::string& title,
                     const char* displayName, double backingScale) {
    setBackingScaleFactor(backingScale);
    display_ = XOpenDisplay(displayName);
    if (!display_) {
        // The content is still kept, but no source, observer or presenter is registered, so the
        // destructor has nothing to undo.
        if (content) setContentView(std::move(content));
        return;
    }
    int screen = DefaultScreen(display_);
    pixelWidth_ = 1;
    pixelHeight_ = 1;
    // Starts at 1 by 1 pixel because the content decides the size; resizeBuffers sets the real one
    // before the window is mapped.
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1, 1, 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XSelectInput(display_, window_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                     KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XStoreName(display_, window_, title.c_str());
    // Announcing this protocol makes the window manager send a ClientMessage on close instead of
    // cutting the connection.
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {static_cast<Atom>(deleteAtom_)};
    XSetWMProtocols(display_, window_, protocols, 1);
    surface_ = cairo_xlib_surface_create(display_, window_, DefaultVisual(display_, screen), 1, 1);

    presenter_ = std::make_unique<X11Presenter>(display_, this);
    registerWindowPresenter(presenter_.get());

    RunLoop& loop = RunLoop::main();
    sourceId_ = loop.addSource(ConnectionNumber(display_), [this] { processEvents(); });
    // Xlib may already hold events it read while doing other work: look each time round.
    observerId_ = loop.addObserver([this] {
        // Events go first, since they can change the cursor and mark views for display; both then
        // show in the same round.
        processEvents();
        applyCursor();
        displayIfNeeded();
    });

    if (content) setContentView(std::move(content));
    // Ensures that back_ exists even without content; if the size is already in place, this
    // returns early.
    resizeBuffers();
    XMapRaised(display_, window_);
    XFlush(display_);
}

// Undoes the constructor in an order that matters: the loop callbacks capture this, so they go
// first, and the presenter is unregistered before it is freed. The surfaces, cursor and window
// need the connection, which is closed last.
X11Window::~X11Window() {
    if (!display_) return;
    RunLoop::main().removeSource(sourceId_);
    RunLoop::main().removeObserver(observerId_);
    unregisterWindowPresenter(presenter_.get());
    presenter_.reset();
    setContentView(nullptr);
    if (back_) cairo_surface_destroy(back_);
    if (surface_) cairo_surface_destroy(surface_);
    if (xCursor_) XFreeCursor(display_, xCursor_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

Presenter& X11Window::presenter() {
    return presenter_ ? static_cast<Presenter&>(*presenter_) : Window::presenter();
}

void X11Window::contentSizeChanged() {
    if (!display_) return;
    resizeBuffers();
}

// Converts the content size to whole pixels: a width of 100.5 at scale 2 gives 201. An empty size
// becomes 1, because X rejects windows of zero width or height.
void X11Window::resizeBuffers() {
    CGSize size = contentSize();
    double s = backingScaleFactor();
    int w = std::max(1, static_cast<int>(std::lround(size.width * s)));
    int h = std::max(1, static_cast<int>(std::lround(size.height * s)));
    // Keeps the picture when the pixel size is unchanged. Testing back_ too lets the first call
    // through even for a 1 by 1 window.
    if (back_ && w == pixelWidth_ && h == pixelHeight_) return;
    pixelWidth_ = w;
    pixelHeight_ = h;
    // The view decides the size: the window manager is told it is fixed.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
    XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // Cairo doesn't notice that the window was resized; untold, it would go on drawing within the
    // old bounds.
    cairo_xlib_surface_set_size(surface_, w, h);
    if (back_) cairo_surface_destroy(back_);
    // The new image holds no picture yet, hence the request below to redraw the whole content.
    back_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (View* content = contentView()) content->setNeedsDisplay(true);
    XFlush(display_);
}

void X11Window::displayIfNeeded() {
    if (!display_ || !back_ || !needsDisplay()) return;
    {
        double s = backingScaleFactor();
        Canvas canvas(back_, s);
        canvas.scale(s, s);
        // back_ keeps the last picture between redraws, so the background must cover it before the
        // views draw.
        canvas.fillRect(CGRectMake(0, 0, contentSize().width, contentSize().height),
                        Color::windowBackground());
        drawViews(canvas);
    }
    present();
}

// Runs each time round the loop, so an unchanged shape returns before any request to the server.
// The initial -1 matches no shape, which makes the first call set a cursor.
void X11Window::applyCursor() {
    Cursor::Shape shape = Cursor::current().shape();
    if (!display_ || static_cast<int>(shape) == cursorShape_) return;
    cursorShape_ = static_cast<int>(shape);
    unsigned glyph = XC_left_ptr;
    switch (shape) {
    case Cursor::Shape::Arrow:
        glyph = XC_left_ptr;
        break;
    case Cursor::Shape::OpenHand:
        glyph = XC_hand1;
        break;
    case Cursor::Shape::ClosedHand:
        glyph = XC_fleur;
        break;
    case Cursor::Shape::PointingHand:
        glyph = XC_hand2;
        break;
    }
    // Freeing the cursor while the window still shows it is allowed: the server keeps it until
    // nothing refers to it.
    if (xCursor_) XFreeCursor(display_, xCursor_);
    xCursor_ = XCreateFontCursor(display_, glyph);
    XDefineCursor(display_, window_, xCursor_);
    XFlush(display_);
}

void X11Window::present() {
    if (!display_ || !back_) return;
    cairo_surface_flush(back_);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_surface(cr, back_, 0, 0);
    // SOURCE replaces the window's pixels instead of blending with them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Two flushes are needed: cairo hands its pending drawing to Xlib, then Xlib sends its buffer
    // to the server.
    cairo_surface_flush(surface_);
    XFlush(display_);
}

void X11Window::processEvents() {
    if (!display_) return;
    // XNextEvent would block on an empty queue, so XPending is asked before each read.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
        if (!display_) return;
    }
}

void X11Window::handle(const XEvent& xe) {
    // Other windows can share this connection, such as the presenter's lists; their events are
    // dropped here.
    if (xe.xany.window != window_) return;
    double s = backingScaleFactor();
    // From pixels to view units: at scale 2, pixel (300, 41) becomes (150, 20.5).
    auto point = [s](int x, int y) { return CGPointMake(x / s, y / s); };
    switch (xe.type) {
    case Expose:
        // The count tells how many Expose events still follow, so a series leads to one copy of
        // back_, with no view redrawn.
        if (xe.xexpose.count == 0) present();
        return;
    case ClientMessage:
        // The flag is set before the callback runs, so further close requests are ignored. The
        // window itself stays open until its owner destroys it.
        if (static_cast<unsigned long>(xe.xclient.data.l[0]) == deleteAtom_ && !closeRequested_) {
            closeRequested_ = true;
            if (onCloseRequest) onCloseRequest();
        }
        return;
    case ButtonPress: {
        const XButtonEvent& b = xe.xbutton;
        CGPoint p = point(b.x, b.y);
        unsigned mods = modifiersOf(b.state);
        // X reports a notch as a press and a release. The press becomes the scroll, button 5
        // giving a deltaY of -1, and the release is filtered out below.
        if (b.button >= 4 && b.button <= 7) {
            // Wheel notches: one line each; 4 is up, 6 is left.
            Event e = makeEvent(EventType::ScrollWheel, p, mods);
            e.scrollingDeltaY = b.button == 4 ? 1 : b.button == 5 ? -1 : 0;
            e.scrollingDeltaX = b.button == 6 ? 1 : b.button == 7 ? -1 : 0;
            sendEvent(e);
            return;
        }
        if (b.button != Button1 && b.button != Button3) return;
        bool left = b.button == Button1;
        Event e = makeEvent(left ? EventType::LeftMouseDown : EventType::RightMouseDown, p, mods);
        // X gives the time in milliseconds, passed on here in seconds.
        e.clickCount = clicks_.press(p, b.time / 1000.0, left ? 0 : 1);
        sendEvent(e);
        return;
    }
    case ButtonRelease: {
        const XButtonEvent& b = xe.xbutton;
        if (b.button != Button1 && b.button != Button3) return;
        bool left = b.button == Button1;
        Event e = makeEvent(left ? EventType::LeftMouseUp : EventType::RightMouseUp,
                            point(b.x, b.y), modifiersOf(b.state));
        // The release reads the current count without registering another press, so the second
        // release of a double click doesn't count as a click.
        e.clickCount = clicks_.current();
        sendEvent(e);
        return;
    }
    case MotionNotify: {
        // Only the latest position of a run of motion matters.
        XEvent latest = xe;
        // Takes queued motion events out without waiting, each overwriting the one before.
        while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &latest)) {
        }
        const XMotionEvent& m = latest.xmotion;
        if (m.state & Button1Mask)
            sendEvent(
                makeEvent(EventType::LeftMouseDragged, point(m.x, m.y), modifiersOf(m.state)));
        return;
    }
    case KeyPress:
    case KeyRelease: {
        // A copy, because XLookupString takes a non-const event.
        XKeyEvent key = xe.xkey;
        char text[32] = {};
        KeySym sym = 0;
        // The text reflects the modifiers: Shift+A gives "A", and Control+A gives the byte 1. Keys
        // without text give a length of 0 and empty characters.
        int n = XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
        if (IsModifierKey(sym)) return; // modifiers travel as flags of other events
        Event e = makeEvent(xe.type == KeyPress ? EventType::KeyDown : EventType::KeyUp,
                            point(key.x, key.y), modifiersOf(key.state));
        e.keyCode = keyCodeOf(sym);
        e.characters.assign(text, static_cast<size_t>(std::max(n, 0)));
        sendEvent(e);
        return;
    }
    default:
        return;
    }
}

} // namespace plat
