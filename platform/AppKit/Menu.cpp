/*
 * Builds menus, shows them through a presenter and tracks the selection of a pop-up button. Items
 * are held by shared pointers and found again by identity, not by title or tag. A choice travels
 * from the presenter to popUp, which runs the item's action, and then back to the pop-up cell,
 * which updates its selection.
 */
#include <AppKit/Menu.h>

#include <AppKit/Presenter.h>
#include <AppKit/View.h>
#include <AppKit/Window.h>

namespace plat {

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->isSeparator = true;
    item->enabled = false;
    return item;
}

MenuItem& Menu::addItem(std::string title, MenuItem::Action action, int tag) {
    items.push_back(std::make_shared<MenuItem>(std::move(title), std::move(action), tag));
    // The reference points at the shared item, not into the vector, so it stays valid when more
    // items are added.
    return *items.back();
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    if (item) items.push_back(std::move(item));
}

void Menu::addSeparator() {
    items.push_back(MenuItem::separator());
}

int Menu::indexOfItem(const MenuItem* item) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item) return static_cast<int>(i);
    return -1;
}

bool Menu::isItemEnabled(const MenuItem& item) const {
    if (item.isSeparator) return false;
    // With automatic enabling the item's own enabled flag is ignored; having an action or a
    // submenu decides.
    if (autoenablesItems) return item.action != nullptr || item.submenu != nullptr;
    return item.enabled;
}

std::shared_ptr<MenuItem> Menu::popUp(const MenuItem* positioned, CGPoint location, View* view) {
    Window* window = view ? view->window() : nullptr;
    // The presenter gets window coordinates; without a view in a window the location is passed on
    // unchanged.
    CGPoint inWindow = view && window ? view->convertPointToView(location, nullptr) : location;
    Presenter& presenter = window ? window->presenter() : currentPresenter();
    std::shared_ptr<MenuItem> chosen =
        presenter.chooseFromMenu(*this, positioned, inWindow, window);
    // The action runs before popUp returns, and the local pointer keeps the item alive even if the
    // action removes it from the menu.
    if (chosen && chosen->action) chosen->action(*chosen);
    return chosen;
}

void PopUpButtonCell::addItemWithTitle(const std::string& title) {
    MenuItem& item = menu_.addItem(title);
    item.enabled = true;
    // These items are added without an action, so automatic enabling would report them as
    // disabled.
    menu_.autoenablesItems = false;
}

void PopUpButtonCell::selectItemAtIndex(int index) {
    // An index out of range becomes -1, and the loop then turns every item off.
    selected_ = index >= 0 && index < menu_.numberOfItems() ? index : -1;
    for (int i = 0; i < menu_.numberOfItems(); ++i)
        menu_.items[static_cast<size_t>(i)]->state =
            i == selected_ ? ControlState::On : ControlState::Off;
}

void PopUpButtonCell::performClickWithFrame(CGRect frame, View* view) {
    const MenuItem* positioned =
        selected_ >= 0 ? menu_.items[static_cast<size_t>(selected_)].get() : nullptr;
    auto chosen = menu_.popUp(positioned, frame.origin, view);
    if (!chosen) return;
    int index = menu_.indexOfItem(chosen.get());
    // Only top-level items are searched, so any other choice leaves the selection as it was. The
    // item's action has already run by now and saw the old selection.
    if (index >= 0) selectItemAtIndex(index);
}

} // namespace plat
