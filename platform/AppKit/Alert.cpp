/*
 * Collects an alert's buttons and turns the presenter's choice into a return code.
 */
#include <AppKit/Alert.h>

#include <AppKit/Presenter.h>

namespace plat {

AlertButton& Alert::addButton(std::string title) {
    buttons.push_back({std::move(title), false});
    return buttons.back();
}

long Alert::runModal() {
    if (buttons.empty()) addButton("OK");
    int index = currentPresenter().chooseAlertButton(*this);
    // An index outside the buttons counts as the first, so runModal returns 1000.
    if (index < 0 || index >= static_cast<int>(buttons.size())) index = 0;
    return kAlertFirstButtonReturn + index;
}

} // namespace plat
