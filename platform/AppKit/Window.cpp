/*
 * Routes events to the view tree and paints it. sendEvent finds a press or scroll target by hit
 * testing, but drags, releases and keys use weak pointers remembered earlier, which forgetView
 * clears when views leave. Handlers run while a strong pointer holds their target, so they may
 * remove that view. Painting goes from parent to subviews and clears display marks on the way.
 */
#include <AppKit/Window.h>

#include <AppKit/Canvas.h>
#include <AppKit/Presenter.h>
#include <AppKit/RunLoop.h>

namespace plat {

Window::~Window() {
    if (content_) {
        // Moving empties content_ first, so contentView() is already null when the views get their
        // life-cycle calls.
        auto old = std::move(content_);
        old->setWindow(nullptr);
    }
}

void Window::setContentView(std::shared_ptr<View> view) {
    if (view == content_) return;
    if (view && view->superview()) view->removeFromSuperview();
    if (content_) {
        auto old = std::move(content_);
        old->setWindow(nullptr);
    }
    content_ = std::move(view);
    if (content_) {
        content_->setWindow(this);
        content_->setNeedsDisplay(true);
    }
    // Runs for a null view too, when contentSize() is zero.
    contentSizeChanged();
}

CGSize Window::contentSize() const {
    return content_ ? content_->frame().size : CGSizeZero;
}

void Window::setBackingScaleFactor(double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == backingScale_) return;
    backingScale_ = scale;
    if (content_) {
        content_->notifyBackingChange();
        content_->setNeedsDisplay(true);
    }
}

View* Window::firstResponder() const {
    auto v = firstResponder_.lock();
    // A remembered view that is alive but now in another window, or in none, counts as no
    // responder.
    return v && v->window() == this ? v.get() : nullptr;
}

bool Window::makeFirstResponder(View* view) {
    if (!view) {
        firstResponder_.reset();
        return true;
    }
    // A refusal leaves the previous first responder in place.
    if (view->window() != this || !view->acceptsFirstResponder()) return false;
    firstResponder_ = view->weak_from_this();
    return true;
}

Presenter& Window::presenter() {
    return currentPresenter();
}

void Window::forgetView(View* view) {
    for (std::weak_ptr<View>* slot : {&firstResponder_, &pressed_, &rightPressed_}) {
        auto v = slot->lock();
        if (v && v->isDescendantOf(view)) slot->reset();
    }
}

Event Window::makeEvent(EventType type, CGPoint p, unsigned modifiers) const {
    Event e;
    e.type = type;
    e.locationInWindow = p;
    e.modifierFlags = modifiers;
    e.timestamp = RunLoop::main().now();
    e.window = const_cast<Window*>(this);
    return e;
}

void Window::sendEvent(Event event) {
    event.window = this;
    auto viewAt = [&](CGPoint p) -> std::shared_ptr<View> {
        View* hit = content_ ? content_->hitTest(p) : nullptr;
        return hit ? hit->shared_from_this() : nullptr;
    };
    switch (event.type) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown: {
        // A press that hits nothing still overwrites the slot with null, so the drags and release
        // that follow are dropped.
        auto target = viewAt(event.locationInWindow);
        bool left = event.type == EventType::LeftMouseDown;
        (left ? pressed_ : rightPressed_) = target;
        if (!target) return;
        if (target->acceptsFirstResponder()) makeFirstResponder(target.get());
        if (left)
            target->mouseDown(event);
        else
            target->rightMouseDown(event);
        return;
    }
    case EventType::LeftMouseDragged:
        if (auto target = pressed_.lock(); target && target->window() == this)
            target->mouseDragged(event);
        return;
    case EventType::LeftMouseUp:
        if (auto target = pressed_.lock(); target && target->window() == this) {
            // Cleared before the handler runs, so a new press delivered from inside mouseUp is not
            // wiped afterwards.
            pressed_.reset();
            target->mouseUp(event);
        }
        return;
    case EventType::RightMouseUp:
        if (auto target = rightPressed_.lock(); target && target->window() == this) {
            rightPressed_.reset();
            target->rightMouseUp(event);
        }
        return;
    case EventType::ScrollWheel:
        if (auto target = viewAt(event.locationInWindow)) target->scrollWheel(event);
        return;
    case EventType::KeyDown:
    case EventType::KeyUp: {
        View* responder = firstResponder();
        auto target = responder ? responder->shared_from_this() : content_;
        if (!target) return;
        if (event.type == EventType::KeyDown)
            target->keyDown(event);
        else
            target->keyUp(event);
        return;
    }
    case EventType::MouseMoved:
        return;
    }
}

namespace {
bool anyNeedsDisplay(const View& v) {
    // A hidden view hides its whole subtree, so marks below it do not count.
    if (v.isHidden()) return false;
    if (v.needsDisplay()) return true;
    for (const auto& sub : v.subviews())
        if (anyNeedsDisplay(*sub)) return true;
    return false;
}
} // namespace

bool Window::needsDisplay() const {
    return content_ && anyNeedsDisplay(*content_);
}

void Window::drawViews(Canvas& canvas) {
    if (!content_) return;
    auto keep = content_;
    drawView(*keep, canvas);
}

void Window::drawView(View& view, Canvas& canvas) {
    if (view.isHidden()) return;
    auto keep = view.shared_from_this();
    canvas.saveGState();
    canvas.concat(view.transformToSuperview());
    // Clips after the transform because the bounds are in the view's own coordinates. Subviews are
    // drawn before the restore, so they inherit both.
    canvas.clipToRect(view.bounds());
    // An unmarked view is still painted, in full, because each pass redraws the whole visible
    // tree.
    CGRect dirty = view.needsDisplay() ? view.dirtyRect() : view.bounds();
    if (CGRectIsNull(dirty)) dirty = view.bounds();
    // Cleared before drawRect, so a mark set while drawing lasts until the next pass.
    view.setNeedsDisplay(false);
    {
        CurrentCanvasScope scope(canvas);
        view.drawRect(dirty);
    }
    // A copy, so handlers that add or remove subviews while drawing do not disturb the loop.
    auto subs = view.subviews();
    for (auto& sub : subs)
        drawView(*sub, canvas);
    canvas.restoreGState();
}

} // namespace plat
