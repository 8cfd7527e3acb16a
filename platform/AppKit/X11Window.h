// A real window on an X server, showing a view through a cairo surface.
//
// The window takes part in the main run loop: its connection is a run-loop source, and each
// time round the loop it redraws when a view needs display. It counts clicks itself, turns the
// wheel buttons (4 to 7) into line scrolls, passes Shift and the other modifiers, maps the keys
// the suite uses to the platform's key codes, and resizes itself whenever the content view's
// frame changes (the user cannot resize it: the view decides its size).
//
// Menus, panels and alerts of its views appear as simple lists and forms on the same server,
// and while it is open it is the process's presenter unless another one was installed.
#pragma once

#include <AppKit/Window.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace plat {

class X11Presenter;

class X11Window : public Window {
public:
    // Opens the window on the display named (null: $DISPLAY) and shows it. Check isOpen().
    explicit X11Window(std::shared_ptr<View> content, const std::string& title = "QUORVEL",
                       const char* displayName = nullptr, double backingScale = 1);
    ~X11Window() override;

    // True when an X server could be reached.
    static bool canConnect(const char* displayName = nullptr);

    bool isOpen() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    unsigned long xid() const { return window_; }
    // Set when the user asked the window manager to close the window.
    bool closeRequested() const { return closeRequested_; }
    // Called (once) when the user asks to close the window. It runs inside the window's event
    // handling: to destroy the window, post that to the main queue.
    std::function<void()> onCloseRequest;

    // Handles every event the server has sent; the run loop calls it.
    void processEvents();
    // Redraws the views that need it and shows the picture.
    void displayIfNeeded();
    // Shows the last picture again (after part of the window was uncovered).
    void present();

    Presenter& presenter() override;

protected:
    void contentSizeChanged() override;

private:
    void handle(const ::_XEvent& event);
    void resizeBuffers();
    void applyCursor();

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    cairo_surface_t* surface_ = nullptr; // on the window
    cairo_surface_t* back_ = nullptr;    // the views' picture
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    int sourceId_ = 0;
    int observerId_ = 0;
    bool closeRequested_ = false;
    int cursorShape_ = -1; // the shape shown, -1 before the first
    unsigned long xCursor_ = 0;
    std::unique_ptr<X11Presenter> presenter_;
};

} // namespace plat
