// A view: a rectangle of a window that draws itself and handles events, with subviews.
//
// Views are shared objects (always made with std::make_shared): a superview and a window hold
// their views strongly, and timers and callbacks can hold them weakly. Geometry follows the
// platform: the frame is in the superview's coordinates, the bounds start at (0, 0) with the
// frame's size, and a flipped view has its origin at the top left with y growing downward
// (otherwise at the bottom left, y up).
//
// Event methods that a view does not override pass the event on to the superview, and from
// the content view nowhere.
#pragma once

#include <AppKit/Event.h>
#include <AppKit/Geometry.h>

#include <memory>
#include <vector>

namespace plat {

class Window;

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(CGRect frame = CGRectZero);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    void setFrameSize(CGSize size);
    void setFrameOrigin(CGPoint origin);
    CGRect bounds() const { return {{0, 0}, frame_.size}; }
    virtual bool isFlipped() const { return false; }
    // True when drawRect paints every pixel of the bounds.
    virtual bool isOpaque() const { return false; }

    // Frame-change notifications (kViewFrameDidChangeNotification on the default centre); on by
    // default.
    void setPostsFrameChangedNotifications(bool posts) { postsFrameChanges_ = posts; }
    bool postsFrameChangedNotifications() const { return postsFrameChanges_; }

    // Display
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needs);
    // Marks part of the bounds; the union of the marked areas is passed to drawRect.
    void setNeedsDisplayInRect(CGRect rect);
    CGRect dirtyRect() const { return dirty_; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Paints the view into the current canvas, in the view's own coordinates.
    virtual void drawRect(CGRect dirtyRect);

    // Hierarchy
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds a view on top of the others, taking it from its old superview first.
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    Window* window() const { return window_; }
    bool isDescendantOf(const View* view) const;

    // Device pixels per point of the window, 1 without a window.
    double backingScaleFactor() const;

    // Coordinates. A null view stands for the window.
    CGPoint convertPointFromView(CGPoint point, const View* from) const;
    CGPoint convertPointToView(CGPoint point, const View* to) const;
    CGRect convertRectToView(CGRect rect, const View* to) const;
    // The deepest visible view under a point given in the superview's coordinates (for the
    // content view: window coordinates), or null.
    View* hitTest(CGPoint pointInSuperview);

    // Life cycle, called by the hierarchy and the window.
    virtual void viewWillMoveToWindow(Window*) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidChangeBackingProperties() {}

    // Responder
    virtual bool acceptsFirstMouse(const Event*) const { return false; }
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool mouseDownCanMoveWindow() const { return isOpaque(); }
    virtual void mouseDown(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);

private:
    friend class Window;
    // Moves this view and its subviews to another window (or none), with the life-cycle calls.
    void setWindow(Window* window);
    void notifyBackingChange();
    // Transform from this view's coordinates to the window's (top-left origin, y down).
    CGAffineTransform transformToWindow() const;
    CGAffineTransform transformToSuperview() const;

    CGRect frame_;
    CGRect dirty_ = CGRectNull;
    bool needsDisplay_ = false;
    bool hidden_ = false;
    bool postsFrameChanges_ = true;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
};

} // namespace plat
