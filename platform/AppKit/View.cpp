/*
 * Maintains a tree of views in which parents own their children through shared pointers and
 * children point back with plain ones. Adding or removing a view updates both links, then hands
 * the new window down the subtree. Each view gathers its redraw needs in one dirty rectangle,
 * coordinates pass between views by way of window space, and events that no override handles climb
 * towards the root.
 */
#include <AppKit/View.h>

#include <AppKit/NotificationCenter.h>
#include <AppKit/Window.h>

#include <algorithm>

namespace plat {

View::View(CGRect frame) : frame_(frame) {}

View::~View() {
    for (auto& sub : subviews_) {
        // A child held elsewhere would otherwise keep a pointer to a destroyed parent.
        sub->superview_ = nullptr;
        // A subview that lives on (held elsewhere) is no longer in any window.
        if (sub.use_count() > 1) sub->setWindow(nullptr);
    }
}

void View::setFrame(CGRect frame) {
    // A frame that is not finite or has not changed is ignored, so it posts no notification.
    if (!isFinite(frame) || frame == frame_) return;
    bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (resized) setNeedsDisplay(true);
    if (window_ && window_->contentView() == this && resized) window_->contentSizeChanged();
    if (postsFrameChanges_)
        NotificationCenter::defaultCenter().post(kViewFrameDidChangeNotification, this);
}

void View::setFrameSize(CGSize size) {
    setFrame({frame_.origin, size});
}

void View::setFrameOrigin(CGPoint origin) {
    setFrame({origin, frame_.size});
}

void View::setNeedsDisplay(bool needs) {
    needsDisplay_ = needs;
    // Replaces the dirty area instead of adding to it; false discards what setNeedsDisplayInRect
    // gathered.
    dirty_ = needs ? bounds() : CGRectNull;
}

void View::setNeedsDisplayInRect(CGRect rect) {
    CGRect part = CGRectIntersection(CGRectStandardize(rect), bounds());
    if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
    needsDisplay_ = true;
    // The union is a bounding box: 10 × 10 areas at (0, 0) and (90, 90) together mark 100 × 100.
    dirty_ = CGRectUnion(dirty_, part);
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    if (superview_) superview_->setNeedsDisplayInRect(frame_);
    if (!hidden) setNeedsDisplay(true);
}

void View::drawRect(CGRect) {}

void View::addSubview(std::shared_ptr<View> view) {
    // Adding a view to itself or to one of its descendants would close a loop, and the walks up
    // the superviews would not end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // A view that is already a child here is taken out too, so it moves to the end of the list,
    // which hitTest treats as the front.
    if (view->superview_) view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    view->setWindow(window_);
    view->setNeedsDisplay(true);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto self = shared_from_this(); // stays alive until the end of this call
    View* parent = superview_;
    parent->setNeedsDisplayInRect(frame_);
    superview_ = nullptr;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
    setWindow(nullptr);
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

double View::backingScaleFactor() const {
    return window_ ? window_->backingScaleFactor() : 1.0;
}

void View::setWindow(Window* window) {
    if (window_ == window) return;
    // The hooks may drop the last outside reference. Unlike shared_from_this, lock gives null
    // instead of throwing when no shared pointer owns the view.
    auto self = weak_from_this().lock();
    if (window_) window_->forgetView(this);
    viewWillMoveToWindow(window);
    window_ = window;
    // Iterates over a copy because a child's hook may add or remove subviews. The children have
    // moved by the time viewDidMoveToWindow runs here.
    auto subs = subviews_;
    for (auto& sub : subs)
        sub->setWindow(window);
    viewDidMoveToWindow();
}

void View::notifyBackingChange() {
    viewDidChangeBackingProperties();
    auto subs = subviews_;
    for (auto& sub : subs)
        sub->notifyBackingChange();
}

CGAffineTransform View::transformToSuperview() const {
    // The content view sits at the window's corner; the window's space is flipped.
    CGPoint origin = superview_ ? frame_.origin : CGPointZero;
    bool parentFlipped = superview_ ? superview_->isFlipped() : true;
    if (isFlipped() == parentFlipped) return CGAffineTransformMakeTranslation(origin.x, origin.y);
    // Opposite directions mirror y: with origin y 20 and height 100, local 0 maps to 120 and local
    // 100 to 20.
    return CGAffineTransformMake(1, 0, 0, -1, origin.x, origin.y + frame_.size.height);
}

CGAffineTransform View::transformToWindow() const {
    CGAffineTransform t = CGAffineTransformIdentity;
    // The view's own step is applied first and the root's last; the order matters once a step
    // mirrors y.
    for (const View* v = this; v; v = v->superview_)
        t = CGAffineTransformConcat(t, v->transformToSuperview());
    return t;
}

CGPoint View::convertPointFromView(CGPoint point, const View* from) const {
    // A null view stands for window coordinates.
    CGPoint inWindow = from ? CGPointApplyAffineTransform(point, from->transformToWindow()) : point;
    return CGPointApplyAffineTransform(inWindow, CGAffineTransformInvert(transformToWindow()));
}

CGPoint View::convertPointToView(CGPoint point, const View* to) const {
    CGPoint inWindow = CGPointApplyAffineTransform(point, transformToWindow());
    return to ? to->convertPointFromView(inWindow, nullptr) : inWindow;
}

CGRect View::convertRectToView(CGRect rect, const View* to) const {
    CGAffineTransform t = transformToWindow();
    if (to) t = CGAffineTransformConcat(t, CGAffineTransformInvert(to->transformToWindow()));
    return CGRectApplyAffineTransform(rect, t);
}

View* View::hitTest(CGPoint pointInSuperview) {
    if (hidden_) return nullptr;
    CGPoint local = CGPointApplyAffineTransform(pointInSuperview,
                                                CGAffineTransformInvert(transformToSuperview()));
    // Testing the bounds first means that the part of a child outside its parent cannot be hit.
    if (!mouseInRect(local, bounds(), isFlipped())) return nullptr;
    // Later siblings are asked first, so the frontmost of overlapping views wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

// The default for each handler below as well: the event goes to the superview and is dropped at
// the root. An override that does not call the base ends the climb.
void View::mouseDown(const Event& e) {
    if (superview_) superview_->mouseDown(e);
}
void View::mouseDragged(const Event& e) {
    if (superview_) superview_->mouseDragged(e);
}
void View::mouseUp(const Event& e) {
    if (superview_) superview_->mouseUp(e);
}
void View::rightMouseDown(const Event& e) {
    if (superview_) superview_->rightMouseDown(e);
}
void View::rightMouseUp(const Event& e) {
    if (superview_) superview_->rightMouseUp(e);
}
void View::scrollWheel(const Event& e) {
    if (superview_) superview_->scrollWheel(e);
}
void View::keyDown(const Event& e) {
    if (superview_) superview_->keyDown(e);
}
void View::keyUp(const Event& e) {
    if (superview_) superview_->keyUp(e);
}

} // namespace plat
