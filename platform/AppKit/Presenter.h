// Who shows menus, panels and alerts, and sounds the beep.
//
// A presenter puts the question to the user and returns the answer; the Menu, Alert, OpenPanel
// and SavePanel classes do the rest (running actions, checking names). Two kinds exist: the
// ScriptedPresenter answers from a script and records what it was asked (headless runs and
// tests), and each X11Window has one that draws a simple list or form on the X server.
//
// The current presenter is, in this order: the one installed with setPresenter; the presenter
// of the most recently opened X11 window still open; the default scripted presenter. A menu
// popped up in a view uses its window's presenter.
#pragma once

#include <AppKit/Geometry.h>

#include <memory>
#include <optional>
#include <string>

namespace plat {

class Alert;
class Menu;
class MenuItem;
class OpenPanel;
class SavePanel;
class ScriptedPresenter;
class Window;

class Presenter {
public:
    virtual ~Presenter() = default;

    // The item the user chose (from the menu or a submenu; enabled, not a separator), or null
    // when the menu was dismissed. locationInWindow is in window coordinates of `window`
    // (screen coordinates without one).
    virtual std::shared_ptr<MenuItem> chooseFromMenu(const Menu& menu, const MenuItem* positioned,
                                                     CGPoint locationInWindow, Window* window) = 0;
    // The index of the button pressed.
    virtual int chooseAlertButton(const Alert& alert) = 0;
    // The path of the file chosen, or nothing when cancelled.
    virtual std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) = 0;
    // The name typed, or nothing when cancelled.
    virtual std::optional<std::string> chooseSaveName(const SavePanel& panel) = 0;
    // Whether an existing file at path may be replaced.
    virtual bool confirmReplace(const SavePanel& panel, const std::string& path) = 0;
    virtual void beep() = 0;
};

Presenter& currentPresenter();
// Installs a presenter for the whole process; nullptr returns to the automatic choice.
void setPresenter(std::shared_ptr<Presenter> presenter);
// The scripted presenter used when nothing else is available.
ScriptedPresenter& defaultScriptedPresenter();

// Windows that present for themselves register while they are open.
void registerWindowPresenter(Presenter* presenter);
void unregisterWindowPresenter(Presenter* presenter);

// The system beep, through the current presenter.
void beep();

} // namespace plat
