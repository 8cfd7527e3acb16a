// The presenter of an X11Window: menus as override-redirect lists, alerts and panels as small
// forms, drawn with cairo and pango on the window's own connection. Each question is modal: it
// grabs the pointer and keyboard and returns when answered.
//
// Keys: arrows move in lists (right opens a submenu, left closes it), Return chooses or
// confirms, Escape cancels; in the save form typed text edits the name.
#pragma once

#include <AppKit/Presenter.h>

typedef struct _XDisplay Display;

namespace plat {

class X11Window;

class X11Presenter : public Presenter {
public:
    X11Presenter(Display* display, X11Window* owner) : display_(display), owner_(owner) {}

    std::shared_ptr<MenuItem> chooseFromMenu(const Menu& menu, const MenuItem* positioned,
                                             CGPoint locationInWindow, Window* window) override;
    int chooseAlertButton(const Alert& alert) override;
    std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) override;
    std::optional<std::string> chooseSaveName(const SavePanel& panel) override;
    bool confirmReplace(const SavePanel& panel, const std::string& path) override;
    void beep() override;

private:
    Display* display_;
    X11Window* owner_;
};

} // namespace plat
