/*
 * Connects a view to its panel controller. Mouse and scroll events are converted to view
 * coordinates, handed to the controller and followed by a redraw, while a repeating timer polls
 * the unit and redraws when the poll reports a change. The controller reaches back through a weak
 * link and a resize hook, so the view must already be held by a shared pointer when the controller
 * is installed.
 */
#include "framework/ui/PanelView.h"

#include "framework/ui/Theme.h"

#include <AppKit/Window.h>

#include <cmath>

namespace orv::ui {

namespace {

constexpr double kPollInterval = 1.0 / 30;
// Trackpad (precise) scroll deltas come in points; the controller counts wheel notches.
constexpr double kPreciseScrollFactor = 0.1;

} // namespace

PanelView::~PanelView() {
    if (timer_) timer_->invalidate();
    if (pc_ && pc_->detachHook) pc_->detachHook();
}

CGSize PanelView::panelViewSize(const PanelController& pc) {
    return {std::round(pc.size.width * pc.scale), std::round(pc.fullHeight() * pc.scale)};
}

void PanelView::installController(std::unique_ptr<PanelController> pc) {
    if (!pc) return;
    setFrame({{0, 0}, panelViewSize(*pc)});
    pc_ = std::move(pc);
    pc_->poll();
    // The links back are weak because the view owns the controller; a strong one would form a
    // cycle and keep both alive.
    pc_->view = weak_from_this();
    std::weak_ptr<View> weak = weak_from_this();
    // Fits the view to the zoomed panel after a zoom or drawer change; the window follows.
    pc_->resizeHook = [weak] {
        auto view = std::static_pointer_cast<PanelView>(weak.lock());
        if (!view || !view->pc_) return;
        view->setFrameSize(panelViewSize(*view->pc_));
        view->setNeedsDisplay(true);
    };
}

bool PanelView::isOpaque() const {
    return panelOpaque();
}

void PanelView::drawRect(CGRect) {
    if (pc_) pc_->draw();
}

void PanelView::viewDidMoveToWindow() {
    View::viewDidMoveToWindow();
    if (window() && pc_) pc_->backingScale = window()->backingScaleFactor();
    // Stops the old timer first, so that a move from one window to another does not leave two
    // polling.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!window()) {
        // The destructor calls this hook again, so it must tolerate repeated calls.
        if (pc_ && pc_->detachHook) pc_->detachHook();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = plat::Timer::scheduledTimer(kPollInterval, true, [weak](plat::Timer&) {
        auto view = std::static_pointer_cast<PanelView>(weak.lock());
        if (view && view->pc_ && view->pc_->poll()) view->setNeedsDisplay(true);
    });
}

void PanelView::viewDidChangeBackingProperties() {
    View::viewDidChangeBackingProperties();
    if (window() && pc_) {
        pc_->backingScale = window()->backingScaleFactor();
        // The cached static drawing was made for the previous backing scale and has to be painted
        // anew.
        pc_->staticCache.reset();
    }
    setNeedsDisplay(true);
}

CGPoint PanelView::local(const plat::Event& event) const {
    // A null source view stands for window coordinates.
    return convertPointFromView(event.locationInWindow, nullptr);
}

void PanelView::mouseDown(const plat::Event& event) {
    if (pc_) pc_->mouseDown(local(event), event.clickCount, event.shift());
    setNeedsDisplay(true);
}

void PanelView::mouseDragged(const plat::Event& event) {
    if (pc_) pc_->mouseDragged(local(event), event.shift());
    setNeedsDisplay(true);
}

void PanelView::mouseUp(const plat::Event&) {
    if (pc_) pc_->mouseUp();
    setNeedsDisplay(true);
}

void PanelView::scrollWheel(const plat::Event& event) {
    const double factor = event.hasPreciseScrollingDeltas ? kPreciseScrollFactor : 1.0;
    if (pc_) pc_->scroll(local(event), event.scrollingDeltaY * factor, event.shift());
    setNeedsDisplay(true);
}

} // namespace orv::ui
