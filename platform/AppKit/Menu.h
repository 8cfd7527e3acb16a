// Menus: items with titles, tags, check marks, separators, disabled items, indentation and
// submenus, popped up at a point in a view. Also the pop-up button cell that a panel uses for a
// one-level choice list.
#pragma once

#include <AppKit/Geometry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Menu;
class View;

enum class ControlState { Off = 0, On = 1, Mixed = -1 }; // On: check mark, Mixed: dash

class MenuItem {
public:
    using Action = std::function<void(MenuItem&)>;

    explicit MenuItem(std::string title = {}, Action action = {}, int tag = 0)
        : title(std::move(title)), action(std::move(action)), tag(tag) {}
    static std::shared_ptr<MenuItem> separator();

    std::string title;
    Action action; // run when the item is chosen
    int tag = 0;
    bool enabled = true;
    ControlState state = ControlState::Off;
    int indentationLevel = 0;
    bool isSeparator = false;
    std::shared_ptr<Menu> submenu;
    std::string representedObject; // free text for the owner (a file path, ...)

    bool hasSubmenu() const { return submenu != nullptr; }
};

class Menu {
public:
    explicit Menu(std::string title = {}) : title(std::move(title)) {}

    std::string title;
    // With automatic enabling an item is enabled when it has an action or a submenu; without,
    // its `enabled` flag decides.
    bool autoenablesItems = true;
    std::vector<std::shared_ptr<MenuItem>> items;

    MenuItem& addItem(std::string title, MenuItem::Action action = {}, int tag = 0);
    void addItem(std::shared_ptr<MenuItem> item);
    void addSeparator();
    int numberOfItems() const { return static_cast<int>(items.size()); }
    int indexOfItem(const MenuItem* item) const; // -1 when absent

    // Whether the user can choose the item (separators and submenu holders cannot be chosen).
    bool isItemEnabled(const MenuItem& item) const;

    // Shows the menu at `location` in `view`'s coordinates (window coordinates without a view),
    // with `positioned` placed under the pointer when given, and returns once the menu closes:
    // the chosen item, from this menu or a submenu, after its action ran; null when the menu was
    // dismissed. Who shows it: the presenter of the view's window (see Presenter.h).
    std::shared_ptr<MenuItem> popUp(const MenuItem* positioned, CGPoint location, View* view);
};

// A pop-up list: a menu of titles of which one is selected (checked); popping it up lets the
// user pick another.
class PopUpButtonCell {
public:
    void addItemWithTitle(const std::string& title);
    int numberOfItems() const { return menu_.numberOfItems(); }
    // -1 selects nothing.
    void selectItemAtIndex(int index);
    int indexOfSelectedItem() const { return selected_; }
    // Pops the list up over `frame` (in view coordinates) with the selected item under the
    // pointer; a choice becomes the selected item.
    void performClickWithFrame(CGRect frame, View* view);
    Menu& menu() { return menu_; }

private:
    Menu menu_;
    int selected_ = -1;
};

} // namespace plat
