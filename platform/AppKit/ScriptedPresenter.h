// A presenter that answers from a script and records every question, for headless runs and
// tests. Answers are queued per kind and used in order; with none queued a menu is dismissed,
// a panel cancelled and an alert answered with its "Cancel" button (or its first button when it
// has none).
#pragma once

#include <AppKit/Alert.h>
#include <AppKit/Menu.h>
#include <AppKit/Presenter.h>
#include <AppKit/SavePanel.h>

#include <deque>
#include <string>
#include <vector>

namespace plat {

class ScriptedPresenter : public Presenter {
public:
    struct ShownMenu {
        Menu menu; // shares the items with the menu shown
        CGPoint location{};
        int positionedIndex = -1;
    };

    // Chooses the item reached by these titles, one per menu level ({"MASTERING", "Clean
    // Master"}). A path that leads nowhere, or to a disabled item, dismisses the menu.
    void chooseMenuItem(std::vector<std::string> titlePath);
    void dismissMenu();
    void pressAlertButton(int index);
    void pressAlertButton(const std::string& title);
    void openFile(std::string path);
    void cancelOpen();
    // Types a name into the next save panel; replaceExisting answers the replace question.
    void saveAs(std::string typedName, bool replaceExisting = true);
    void cancelSave();

    const std::vector<ShownMenu>& menus() const { return menus_; }
    const std::vector<Alert>& alerts() const { return alerts_; }
    const std::vector<OpenPanel>& openPanels() const { return openPanels_; }
    const std::vector<SavePanel>& savePanels() const { return savePanels_; }
    int beeps() const { return beeps_; }
    // Forgets queued answers and recorded questions.
    void reset();

    std::shared_ptr<MenuItem> chooseFromMenu(const Menu& menu, const MenuItem* positioned,
                                             CGPoint locationInWindow, Window* window) override;
    int chooseAlertButton(const Alert& alert) override;
    std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) override;
    std::optional<std::string> chooseSaveName(const SavePanel& panel) override;
    bool confirmReplace(const SavePanel& panel, const std::string& path) override;
    void beep() override { ++beeps_; }

private:
    struct SaveAnswer {
        std::string name;
        bool replace;
    };
    std::deque<std::optional<std::vector<std::string>>> menuAnswers_;
    struct AlertAnswer {
        int index; // -1: by title
        std::string title;
    };
    std::deque<AlertAnswer> alertAnswers_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<SaveAnswer>> saveAnswers_;
    bool replaceAnswer_ = true;

    std::vector<ShownMenu> menus_;
    std::vector<Alert> alerts_;
    std::vector<OpenPanel> openPanels_;
    std::vector<SavePanel> savePanels_;
    int beeps_ = 0;
};

} // namespace plat
