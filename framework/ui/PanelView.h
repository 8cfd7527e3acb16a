// The panel view: a thin view around one PanelController. It owns the controller, forwards
// drawing, mouse and scroll-wheel events to it, polls it 30 times a second while it is in a
// window and follows the panel's size when the zoom or the drawer changes.
//
// Each plug-in derives its view class from it and implements initWithAU: fill the theme, build
// the controller (rack::makePanel) with its controls, meters and hooks, then installController.
#pragma once

#include "framework/ui/PanelController.h"

#include <AppKit/Timer.h>
#include <AppKit/View.h>
#include <AudioToolbox/AudioToolbox.h>

#include <memory>

namespace orv::ui {

class PanelView : public plat::View {
public:
    PanelView() = default;
    ~PanelView() override;

    // Builds the panel for the unit; the view is already owned by a shared pointer.
    virtual void initWithAU(AudioUnit au) = 0;

    // Finishes initWithAU: sizes the view to the zoomed panel, takes the controller, polls it
    // once so that the first frame shows the unit's values, and links it back to the view.
    void installController(std::unique_ptr<PanelController> pc);

    PanelController* controller() const { return pc_.get(); }

    // The view size of a panel: width × scale by (height + open drawer) × scale, rounded.
    static CGSize panelViewSize(const PanelController& pc);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override;
    bool acceptsFirstMouse(const plat::Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void drawRect(CGRect dirtyRect) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void mouseDown(const plat::Event& event) override;
    void mouseDragged(const plat::Event& event) override;
    void mouseUp(const plat::Event& event) override;
    void scrollWheel(const plat::Event& event) override;

private:
    CGPoint local(const plat::Event& event) const;

    std::unique_ptr<PanelController> pc_; // destroyed after the timer
    std::shared_ptr<plat::Timer> timer_;  // the poll timer while in a window
};

} // namespace orv::ui
