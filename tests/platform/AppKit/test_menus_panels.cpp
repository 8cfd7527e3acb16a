/*
 * Runs menus, pop-up cells, save and open panels, alerts and beeps without a user, by installing a
 * ScriptedPresenter as the current presenter. A test queues answers first, then calls popUp() or
 * runModal(), which consume them in order, and finally reads back what the presenter recorded. A
 * call with no answer left ends as if the user had dismissed or cancelled it. The file name checks
 * need no presenter.
 */
#include <AppKit/Alert.h>
#include <AppKit/HeadlessWindow.h>
#include <AppKit/Menu.h>
#include <AppKit/SavePanel.h>
#include <AppKit/ScriptedPresenter.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "TempHome.h"

namespace {

// GoogleTest builds a new fixture for each test, so every script starts with no queued answers and
// no records.
struct PresenterTest : ::testing::Test {
    std::shared_ptr<plat::ScriptedPresenter> script = std::make_shared<plat::ScriptedPresenter>();
    void SetUp() override { plat::setPresenter(script); }
    // The presenter is global; clearing it keeps this test's script from answering calls made by
    // later tests.
    void TearDown() override { plat::setPresenter(nullptr); }
};

// The rack's preset menu in small: groups with submenus, a disabled header, a separator.
struct PresetMenu {
    plat::Menu menu;
    // Titles in the order their actions ran, which shows whether an action fired and not just
    // which item was returned.
    std::vector<std::string> chosen;
    PresetMenu() {
        // With automatic enabling on, the enabled flags set below would be ignored. Each menu has
        // its own switch, so the submenu needs it too.
        menu.autoenablesItems = false;
        auto mastering = std::make_shared<plat::Menu>();
        mastering->autoenablesItems = false;
        // The handler captures this, so a PresetMenu must stay where it was built; a copy's items
        // would still append to the original's list.
        auto pick = [this](plat::MenuItem& item) { chosen.push_back(item.title); };
        mastering->addItem("Clean Master", pick, 1).state = plat::ControlState::On;
        mastering->addItem("Loud Master", pick, 2).enabled = false;
        plat::MenuItem& group = menu.addItem("MASTERING");
        group.submenu = mastering;
        group.state = plat::ControlState::Mixed;
        menu.addSeparator();
        menu.addItem("MY PRESETS").enabled = false;
        menu.addItem("Clear rack", pick);
    }
};

TEST_F(PresenterTest, MenusReturnTheChosenItemAfterRunningItsAction) {
    PresetMenu m;
    // A choice is a path of titles from the top menu down. One that ends on a disabled item, a
    // submenu holder or an unknown title picks nothing, yet still uses up its turn in the queue.
    script->chooseMenuItem({"MASTERING", "Clean Master"});
    script->chooseMenuItem({"MASTERING", "Loud Master"}); // disabled
    script->chooseMenuItem({"MY PRESETS"});               // disabled
    script->chooseMenuItem({"MASTERING"});                // holds a submenu
    script->chooseMenuItem({"No such item"});
    script->chooseMenuItem({"Clear rack"});

    std::vector<std::string> results;
    for (int i = 0; i < 7; ++i) { // the last one has no scripted answer
        auto item = m.menu.popUp(nullptr, {0, 0}, nullptr);
        results.push_back(item ? item->title : "-");
    }
    EXPECT_EQ(results,
              (std::vector<std::string>{"Clean Master", "-", "-", "-", "-", "Clear rack", "-"}));
    // Refused choices must not run an action, so only the two successful ones show up.
    EXPECT_EQ(m.chosen, (std::vector<std::string>{"Clean Master", "Clear rack"}));
    // Every menu shown is recorded, including those that returned nothing.
    ASSERT_EQ(script->menus().size(), 7u);
    const plat::Menu& shown = script->menus()[0].menu;
    EXPECT_EQ(shown.items[0]->state, plat::ControlState::Mixed);
    // A separator takes up an index of its own, which shifts the items after it.
    EXPECT_TRUE(shown.items[1]->isSeparator);
}

TEST_F(PresenterTest, AutomaticEnablingFollowsTheAction) {
    plat::Menu menu;
    // Under automatic enabling the presence of an action alone decides; the flag set here has no
    // effect.
    menu.addItem("No action").enabled = true;
    menu.addItem("Action", [](plat::MenuItem&) {});
    menu.addItem("Disabled action", [](plat::MenuItem&) {}).enabled = false;
    EXPECT_FALSE(menu.isItemEnabled(*menu.items[0]));
    EXPECT_TRUE(menu.isItemEnabled(*menu.items[1]));
    EXPECT_TRUE(menu.isItemEnabled(*menu.items[2])) << "ignored while enabling is automatic";
    // Switching to manual brings the stored flags back into force, so automatic mode must not have
    // overwritten them.
    menu.autoenablesItems = false;
    EXPECT_TRUE(menu.isItemEnabled(*menu.items[0]));
    EXPECT_FALSE(menu.isItemEnabled(*menu.items[2]));
}

// Its y axis grows downward, unlike the plain strip placed in it, so converting a point between
// them has to turn y over.
struct FlippedView : plat::View {
    using View::View;
    bool isFlipped() const override { return true; }
};

TEST_F(PresenterTest, MenusInAViewAppearAtTheWindowPointAndPopUpCellsSelect) {
    auto root = std::make_shared<FlippedView>(CGRectMake(0, 0, 960, 352));
    auto strip = std::make_shared<plat::View>(CGRectMake(96, 46, 124, 88));
    root->addSubview(strip);
    // The strip needs a window above it for its points to be converted to window coordinates.
    plat::HeadlessWindow window(root);

    plat::PopUpButtonCell cell;
    for (const char* name : {"Init", "Gentle", "Punchy"})
        cell.addItemWithTitle(name);
    cell.selectItemAtIndex(1);
    script->chooseMenuItem({"Punchy"});
    // In x the window position is 96 + 10 = 106; y is traced at the check below.
    cell.performClickWithFrame(CGRectMake(10, 20, 100, 22), strip.get());
    EXPECT_EQ(cell.indexOfSelectedItem(), 2);
    // The On mark follows the selection, and the previously selected item must lose it.
    EXPECT_EQ(cell.menu().items[2]->state, plat::ControlState::On);
    EXPECT_EQ(cell.menu().items[1]->state, plat::ControlState::Off);

    ASSERT_EQ(script->menus().size(), 1u);
    // Non-flipped strip: its (10, 20) is 20 points above its bottom edge at window y 134.
    EXPECT_EQ(script->menus()[0].location, CGPointMake(106, 114));
    // The menu is positioned on the item selected before the click, "Gentle" at index 1, not on
    // the one chosen afterwards.
    EXPECT_EQ(script->menus()[0].positionedIndex, 1);

    script->dismissMenu();
    cell.performClickWithFrame(CGRectMake(0, 0, 1, 1), strip.get());
    EXPECT_EQ(cell.indexOfSelectedItem(), 2) << "a dismissed menu keeps the selection";
}

TEST(SafeFileName, TypedNamesStayInsideTheFolder) {
    const std::vector<std::string> types{"aupreset"};
    struct Case {
        const char* typed;
        const char* expected; // nullptr: refused
    };
    // Slashes become "-", leading dots and control characters are dropped, and the extension is
    // added unless already there in any letter case. "../../etc/passwd" loses its first two dots
    // and turns into "-..-etc-passwd". A name with nothing left, such as "..", is refused.
    const Case cases[] = {
        {"My Rack", "My Rack.aupreset"},
        {"Clean Master.AUPRESET", "Clean Master.AUPRESET"},
        {"notes.txt", "notes.txt.aupreset"},
        {"../x", "-x.aupreset"},
        {"a/b", "a-b.aupreset"},
        {"../../etc/passwd", "-..-etc-passwd.aupreset"},
        {"/abs", "-abs.aupreset"},
        {"..", nullptr},
        {" . ", nullptr},
        {"", nullptr},
        {".hidden", "hidden.aupreset"},
        {"tab\there", "tabhere.aupreset"},
    };
    for (const Case& c : cases) {
        auto name = plat::safeFileName(c.typed, types);
        if (!c.expected) {
            EXPECT_FALSE(name.has_value()) << c.typed << " -> " << name.value_or("");
            continue;
        }
        ASSERT_TRUE(name.has_value()) << c.typed;
        EXPECT_EQ(*name, c.expected);
        // Holds for every accepted name, whatever the table expects: a result is a single path
        // component.
        EXPECT_EQ(name->find('/'), std::string::npos);
        EXPECT_NE(*name, "..");
    }
}

TEST_F(PresenterTest, SavePanelsGiveAPathInTheirFolder) {
    orvtest::TempHome home;
    std::string folder = home / "presets";
    std::filesystem::create_directories(folder);
    // Queues one answer and runs one panel, so answers and panels stay in step. A missing path is
    // returned as "cancelled".
    auto run = [&](const std::string& typed, bool replace = true) -> std::string {
        script->saveAs(typed, replace);
        plat::SavePanel panel;
        panel.directory = folder;
        panel.allowedFileTypes = {"aupreset"};
        panel.nameFieldStringValue = "My Rack";
        long response = panel.runModal();
        // A path exists exactly when the panel ended with OK; callers may rely on either sign.
        EXPECT_EQ(response == plat::kModalResponseOK, panel.path().has_value());
        return panel.path().value_or("cancelled");
    };
    EXPECT_EQ(run("../x"), folder + "/-x.aupreset");
    EXPECT_EQ(run("a/b"), folder + "/a-b.aupreset");
    // A refused name ends the panel like a cancel instead of giving a path.
    EXPECT_EQ(run(".."), "cancelled");

    orvtest::writeText(folder + "/Taken.aupreset", "x");
    // The clash is checked after the extension is added: "Taken" meets the existing
    // Taken.aupreset, and declining to replace it cancels the panel.
    EXPECT_EQ(run("Taken", false), "cancelled");
    EXPECT_EQ(run("Taken", true), folder + "/Taken.aupreset");

    script->cancelSave();
    plat::SavePanel cancelled;
    EXPECT_EQ(cancelled.runModal(), plat::kModalResponseCancel);
    // Panels are recorded in the order they ran, so the untouched one is last and the first
    // run("../x") is at the front.
    EXPECT_EQ(script->savePanels().back().nameFieldStringValue, "");
    EXPECT_EQ(script->savePanels().front().nameFieldStringValue, "My Rack");
}

TEST_F(PresenterTest, OpenPanelsAcceptOnlyExistingFilesOfTheAllowedTypes) {
    orvtest::TempHome home;
    std::string folder = home / "presets";
    orvtest::writeText(folder + "/a.AUPRESET", "x");
    orvtest::writeText(folder + "/b.txt", "x");
    // A folder with the right extension, so the type check alone cannot turn it away.
    std::filesystem::create_directories(folder + "/dir.aupreset");
    // A bare name is looked up in the panel's directory, while an absolute path is used as it
    // stands.
    auto run = [&](const std::string& answer) -> std::string {
        script->openFile(answer);
        plat::OpenPanel panel;
        panel.directory = folder;
        panel.allowedFileTypes = {"aupreset"};
        return panel.runModal() == plat::kModalResponseOK ? *panel.path() : "cancelled";
    };
    // The extension matches regardless of case, and the returned path keeps the file's own
    // spelling.
    EXPECT_EQ(run("a.AUPRESET"), folder + "/a.AUPRESET");
    EXPECT_EQ(run(folder + "/a.AUPRESET"), folder + "/a.AUPRESET");
    EXPECT_EQ(run("b.txt"), "cancelled");
    EXPECT_EQ(run("missing.aupreset"), "cancelled");
    EXPECT_EQ(run("dir.aupreset"), "cancelled");
}

TEST_F(PresenterTest, AlertsAnswerWithTheButtonPressed) {
    auto makeAlert = [] {
        plat::Alert alert;
        alert.messageText = "Delete the rack preset \u201cMy Rack\u201d?";
        alert.addButton("Delete").hasDestructiveAction = true;
        alert.addButton("Cancel");
        return alert;
    };
    // A button can be scripted by its title or by its zero-based index, so 1 means Cancel here.
    // The return code depends on the button's position, not on its title.
    script->pressAlertButton("Delete");
    script->pressAlertButton(1);
    EXPECT_EQ(makeAlert().runModal(), plat::kAlertFirstButtonReturn);
    EXPECT_EQ(makeAlert().runModal(), plat::kAlertSecondButtonReturn);
    EXPECT_EQ(makeAlert().runModal(), plat::kAlertSecondButtonReturn) << "unscripted: Cancel";
    ASSERT_EQ(script->alerts().size(), 3u);
    // The alerts were temporaries and are gone by now, so the presenter has to keep its own record
    // of them.
    EXPECT_TRUE(script->alerts()[0].buttons[0].hasDestructiveAction);

    // An alert without buttons is given one when it runs, so there is always something to press.
    plat::Alert bare;
    EXPECT_EQ(bare.runModal(), plat::kAlertFirstButtonReturn);
    EXPECT_EQ(bare.buttons.size(), 1u);
}

TEST_F(PresenterTest, BeepsGoToTheCurrentPresenter) {
    plat::beep();
    plat::beep();
    EXPECT_EQ(script->beeps(), 2);
    plat::setPresenter(nullptr);
    // This fallback presenter outlives single tests and may already have counted beeps, so only
    // the difference is checked.
    int before = plat::defaultScriptedPresenter().beeps();
    plat::beep();
    EXPECT_EQ(plat::defaultScriptedPresenter().beeps(), before + 1);
}

} // namespace
