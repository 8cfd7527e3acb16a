// A window: holds a content view, routes events to its views and draws them.
//
// Routing follows the platform: a press goes to the deepest view under the pointer (which
// becomes first responder when it accepts that); drags and the release go to the view that got
// the press, wherever the pointer is; the scroll wheel goes to the view under the pointer; keys
// go to the first responder, or to the content view when there is none.
//
// HeadlessWindow draws into a bitmap and takes synthetic events; X11Window is a real window.
#pragma once

#include <AppKit/ClickCounter.h>
#include <AppKit/Event.h>
#include <AppKit/View.h>

#include <memory>

namespace plat {

class Canvas;
class Presenter;

class Window {
public:
    Window() = default;
    // Takes the content view out of the window (its views see viewDidMoveToWindow).
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window follows the content view's frame size; its origin is the window's corner.
    void setContentView(std::shared_ptr<View> view);
    View* contentView() const { return content_.get(); }
    CGSize contentSize() const;

    // Device pixels per point. Changing it tells every view (viewDidChangeBackingProperties).
    double backingScaleFactor() const { return backingScale_; }
    void setBackingScaleFactor(double scale);

    View* firstResponder() const;
    // Null makes the window itself first responder. A view that does not accept is refused.
    bool makeFirstResponder(View* view);

    // Where menus, panels and alerts of this window's views appear.
    virtual Presenter& presenter();

    // Delivers an event by the routing rules above.
    void sendEvent(Event event);

    // True when any visible view is marked for display.
    bool needsDisplay() const;
    // Paints every visible view into the canvas, whose user space must be window points with
    // the origin at the top left and y down; clears the views' display marks.
    void drawViews(Canvas& canvas);

protected:
    // Called after the content view's frame size changed (and after setContentView).
    virtual void contentSizeChanged() {}
    // Makes an event at a window point stamped with the run loop's clock.
    Event makeEvent(EventType type, CGPoint p, unsigned modifiers) const;

    ClickCounter clicks_;

private:
    friend class View;
    void drawView(View& view, Canvas& canvas);
    void forgetView(View* view); // a view left the window

    std::shared_ptr<View> content_;
    double backingScale_ = 1;
    std::weak_ptr<View> firstResponder_;
    std::weak_ptr<View> pressed_;      // got the left press
    std::weak_ptr<View> rightPressed_; // got the right press
};

} // namespace plat
