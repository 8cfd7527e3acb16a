/*
 * Answers menus, alerts and file panels from queues filled beforehand, one queue per kind, and
 * records each request before looking for an answer. Answers are used up in the order they were
 * scripted, whatever the request contains. With an empty queue, menus and file panels count as
 * dismissed, and an alert gets its "Cancel" button or else the first one.
 */
#include <AppKit/ScriptedPresenter.h>

#include <algorithm>

namespace plat {

// One title per menu level, outermost first; an empty path counts as a dismissal.
void ScriptedPresenter::chooseMenuItem(std::vector<std::string> titlePath) {
    menuAnswers_.push_back(std::move(titlePath));
}
void ScriptedPresenter::dismissMenu() {
    // A dismissal takes a place in the queue, so it applies to one particular menu and the answers
    // behind it stay in step.
    menuAnswers_.push_back(std::nullopt);
}
void ScriptedPresenter::pressAlertButton(int index) {
    alertAnswers_.push_back({index, {}});
}
void ScriptedPresenter::pressAlertButton(const std::string& title) {
    // Index -1 marks an answer whose button is looked up by title once the alert is shown.
    alertAnswers_.push_back({-1, title});
}
void ScriptedPresenter::openFile(std::string path) {
    openAnswers_.push_back(std::move(path));
}
void ScriptedPresenter::cancelOpen() {
    openAnswers_.push_back(std::nullopt);
}
void ScriptedPresenter::saveAs(std::string typedName, bool replaceExisting) {
    saveAnswers_.push_back(SaveAnswer{std::move(typedName), replaceExisting});
}
void ScriptedPresenter::cancelSave() {
    saveAnswers_.push_back(std::nullopt);
}

void ScriptedPresenter::reset() {
    menuAnswers_.clear();
    alertAnswers_.clear();
    openAnswers_.clear();
    saveAnswers_.clear();
    menus_.clear();
    alerts_.clear();
    openPanels_.clear();
    savePanels_.clear();
    beeps_ = 0;
}

std::shared_ptr<MenuItem> ScriptedPresenter::chooseFromMenu(const Menu& menu,
                                                            const MenuItem* positioned,
                                                            CGPoint locationInWindow, Window*) {
    menus_.push_back({menu, locationInWindow, menu.indexOfItem(positioned)});
    if (menuAnswers_.empty()) return nullptr;
    std::optional<std::vector<std::string>> path = std::move(menuAnswers_.front());
    // Used up even when the path turns out not to match, so a wrong title does not affect the next
    // menu.
    menuAnswers_.pop_front();
    if (!path || path->empty()) return nullptr;

    const Menu* level = &menu;
    for (size_t depth = 0; depth < path->size(); ++depth) {
        std::shared_ptr<MenuItem> found;
        // The first item with the title is taken; if it is disabled, a later one with the same
        // title is not tried.
        for (const auto& item : level->items)
            if (!item->isSeparator && item->title == (*path)[depth]) {
                found = item;
                break;
            }
        if (!found) return nullptr;
        bool last = depth + 1 == path->size();
        // The last title has to name an enabled item without a submenu; a title before it has to
        // name an enabled item with one.
        if (last) return found->hasSubmenu() || !level->isItemEnabled(*found) ? nullptr : found;
        if (!found->hasSubmenu() || !level->isItemEnabled(*found)) return nullptr;
        level = found->submenu.get();
    }
    return nullptr;
}

int ScriptedPresenter::chooseAlertButton(const Alert& alert) {
    alerts_.push_back(alert);
    auto indexOf = [&](const std::string& title) {
        for (size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i].title == title) return static_cast<int>(i);
        return -1;
    };
    // With buttons "Save" and "Cancel" this gives 1. With only "OK" the lookup gives -1, which max
    // turns into 0, the first button.
    if (alertAnswers_.empty()) return std::max(indexOf("Cancel"), 0);
    AlertAnswer answer = std::move(alertAnswers_.front());
    alertAnswers_.pop_front();
    // A title that the alert does not have also falls back to button 0.
    return answer.index >= 0 ? answer.index : std::max(indexOf(answer.title), 0);
}

std::optional<std::string> ScriptedPresenter::chooseFileToOpen(const OpenPanel& panel) {
    openPanels_.push_back(panel);
    if (openAnswers_.empty()) return std::nullopt;
    auto answer = std::move(openAnswers_.front());
    openAnswers_.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPresenter::chooseSaveName(const SavePanel& panel) {
    savePanels_.push_back(panel);
    if (saveAnswers_.empty()) return std::nullopt;
    auto answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    if (!answer) return std::nullopt;
    // Kept for confirmReplace, which SavePanel::runModal calls after this when the file already
    // exists.
    replaceAnswer_ = answer->replace;
    return answer->name;
}

bool ScriptedPresenter::confirmReplace(const SavePanel&, const std::string&) {
    return replaceAnswer_;
}

} // namespace plat
