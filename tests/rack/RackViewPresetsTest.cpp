// The rack view's presets: menu, stepping, user files, saving, deleting.
#include "RackFixture.h"
#include "rack/RackPresetFiles.h"
#include "rack/RackView.h"

#include <AppKit/FileManager.h>
#include <AppKit/ScriptedPresenter.h>
#include <AppKit/Workspace.h>

#include <filesystem>
#include <fstream>

namespace racktest {
namespace {

using RackView = QUORVELRACK_ViewFactory_20261107203217_RackView;
namespace fs = std::filesystem;

// A file manager whose trash and atomic writes can be made to fail.
class FailingFiles : public plat::FileManager {
public:
    // Both start off, so the class acts like the ordinary file manager until a test sets one.
    bool failTrash = false, failWrite = false;
    // With the flag set the real call is skipped: the file stays where it is, and neither result
    // nor error is filled in.
    bool trashItem(const std::string& path, std::string* result, std::string* error) override {
        return !failTrash && FileManager::trashItem(path, result, error);
    }
    bool writeAtomically(const std::string& path, const void* bytes, size_t length,
                         std::string* error) override {
        return !failWrite && FileManager::writeAtomically(path, bytes, length, error);
    }
};

class RackViewPresets : public ::testing::Test {
protected:
    // The file manager is replaced before the view is made, so all its file work goes through the
    // one that can fail. Asking for the folder again after removing it must give an existing,
    // empty folder, since tests write straight into it.
    void SetUp() override {
        files = std::make_shared<FailingFiles>();
        plat::FileManager::setDefaultManager(files);
        fs::remove_all(orv::rack::presetFolder());
        folder = orv::rack::presetFolder();
        view = std::make_shared<RackView>();
        view->initWithAU(host.au);
        presenter().reset();
    }
    // The default manager belongs to the whole process, so the replacement must not stay for later
    // tests.
    void TearDown() override { plat::FileManager::setDefaultManager(nullptr); }
    static plat::ScriptedPresenter& presenter() { return plat::defaultScriptedPresenter(); }
    // The answer to the save panel is queued first, because savePreset() asks for it while it
    // runs.
    void save(const std::string& name) {
        presenter().saveAs(name);
        view->savePreset();
    }
    std::vector<std::string> titles(const plat::Menu& m) {
        std::vector<std::string> t;
        for (const auto& item : m.items)
            t.push_back(item->isSeparator ? "-" : item->title);
        return t;
    }

    // Members are destroyed in reverse order, so the view goes before the host whose unit it uses.
    RackHost host;
    std::shared_ptr<FailingFiles> files;
    std::string folder;
    std::shared_ptr<RackView> view;
};

TEST_F(RackViewPresets, MenuMarksTheChainPresetAndListsNoFilesYet) {
    view->selectFactory(1);
    EXPECT_EQ(view->presetName(), "Mastering: Clean Master");
    // The suggestion for a file drops the group in front of the colon.
    EXPECT_EQ(view->suggestedPresetName(), "Clean Master");
    view->presetMenuAt({{346, 7}, {268, 22}});
    ASSERT_EQ(presenter().menus().size(), 1u);
    const plat::Menu& menu = presenter().menus()[0].menu;
    const auto t = titles(menu);
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
              (std::vector<std::string>{"MASTERING", "DRUMS", "VOCAL", "BASS", "GUITAR", "SYNTH"}));
    // The group holding the current preset is marked as mixed and the preset itself as on, so the
    // choice can be found without opening each submenu.
    EXPECT_EQ(menu.items[0]->state, plat::ControlState::Mixed);
    EXPECT_EQ(menu.items[0]->submenu->items[0]->state, plat::ControlState::On);
    EXPECT_EQ(menu.items[1]->state, plat::ControlState::Off);
    EXPECT_EQ(
        std::vector<std::string>(t.begin() + 6, t.end()),
        (std::vector<std::string>{"-", "MY PRESETS", "No saved rack presets yet", "-",
                                  "Load from file\u2026", "Show presets folder", "Clear rack"}));
    // Six groups take items 0 to 5, the separator 6 and the heading 7, so 8 is the line saying
    // there are no files; it must not be clickable.
    EXPECT_FALSE(menu.items[8]->enabled);
}

TEST_F(RackViewPresets, StepsWrapThroughChainsAndFilesInFinderOrder) {
    for (const char* name :
         {"a 10.aupreset", "a 2.aupreset", "B.AUPRESET", ".hidden.aupreset", "notes.txt"})
        std::ofstream(folder + "/" + name) << "x";
    // Of five files three are listed: the hidden one and the .txt are left out, while the
    // extension matches in capitals too. Numbers sort by value, so 2 comes before 10.
    const auto listed = orv::rack::presetFiles();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(orv::rack::baseName(listed[0]), "a 2");
    EXPECT_EQ(orv::rack::baseName(listed[1]), "a 10");
    EXPECT_EQ(orv::rack::baseName(listed[2]), "B");
    // These files hold only an "x" and are no presets, so they are removed before stepping could
    // reach them.
    for (const auto& f : listed)
        fs::remove(f);

    save("First");
    save("Second");
    view->clearRack();
    EXPECT_EQ(view->presetName(), "Empty Rack");
    EXPECT_EQ(view->suggestedPresetName(), "My Rack");
    // The ring runs from factory preset 1 to 51, then through the saved files in order, and back
    // to 1. The empty rack is not part of it: one step back from preset 1 gives the last file,
    // "Second".
    view->stepPreset(1);
    EXPECT_EQ(view->presetName(), "Mastering: Clean Master");
    view->stepPreset(-1);
    EXPECT_EQ(view->presetName(), "Second");
    view->stepPreset(1);
    EXPECT_EQ(view->presetName(), "Mastering: Clean Master");
    view->selectFactory(51);
    view->stepPreset(1);
    EXPECT_EQ(view->presetName(), "First");

    // A file given another name loads under it.
    fs::rename(folder + "/First.aupreset", folder + "/Renamed.aupreset");
    // The saved state still carries the name "First", so the file's name must win over the stored
    // one.
    view->loadPresetFile(folder + "/Renamed.aupreset");
    EXPECT_EQ(view->presetName(), "Renamed");
}

TEST_F(RackViewPresets, SavingAndLoadingBringBackTheWholeChain) {
    // Slot, module type, the module's own gain and a rack parameter are all set away from their
    // defaults, so each of them has to come from the file.
    ASSERT_TRUE(host.loadModule(3, kModuleB, "KEPT"));
    setModule(host.rack->units[3].load(), kGain, -4);
    host.set(orv::rack::kOutput, 2);
    save("Chain");
    EXPECT_EQ(view->presetName(), "Chain");
    view->clearRack();
    EXPECT_EQ(host.rack->units[3].load(), nullptr);
    view->loadPresetFile(folder + "/Chain.aupreset");
    ASSERT_NE(host.rack->units[3].load(), nullptr);
    EXPECT_EQ(moduleValue(host.rack->units[3].load(), kGain), -4.0f);
    EXPECT_EQ(host.get(orv::rack::kOutput), 2.0f);

    // A failed write beeps and keeps the old name; no file appears.
    files->failWrite = true;
    // The failed save must leave the name alone; otherwise the view would show a preset that does
    // not exist on disk.
    save("Broken");
    EXPECT_EQ(presenter().beeps(), 1);
    EXPECT_EQ(view->presetName(), "Chain");
    EXPECT_FALSE(fs::exists(folder + "/Broken.aupreset"));
}

// "Load from file…" asks for a preset file in the presets folder and loads the one chosen;
// "Show presets folder" opens that folder.
TEST_F(RackViewPresets, LoadFromFileAndShowPresetsFolderFromTheMenu) {
    ASSERT_TRUE(host.loadModule(2, kModuleB, "KEPT"));
    save("Picked");
    view->clearRack();
    // The menu entry is queued before the menu opens; the open panel's answer has to be queued
    // earlier still, as the entry brings the panel up at once.
    const auto chooseFromMenu = [&](const char* title) {
        presenter().chooseMenuItem({title});
        view->presetMenuAt({{660, 7}, {64, 22}});
    };

    // A cancelled panel is recorded as well, so its folder and file type can be checked while the
    // rack stays as it was.
    presenter().cancelOpen();
    chooseFromMenu("Load from file\u2026");
    ASSERT_EQ(presenter().openPanels().size(), 1u);
    EXPECT_EQ(presenter().openPanels()[0].directory, folder);
    EXPECT_EQ(presenter().openPanels()[0].allowedFileTypes, std::vector<std::string>{"aupreset"});
    EXPECT_EQ(view->presetName(), "Empty Rack");

    presenter().openFile(folder + "/Picked.aupreset");
    chooseFromMenu("Load from file\u2026");
    EXPECT_EQ(view->presetName(), "Picked");
    EXPECT_NE(host.rack->units[2].load(), nullptr);

    // The recorder takes the place of the real opener, so no window opens on the test machine. It
    // is taken out again before the check, as the workspace is shared.
    auto opener = std::make_shared<plat::RecordingURLOpener>();
    plat::Workspace::shared().setOpener(opener);
    chooseFromMenu("Show presets folder");
    plat::Workspace::shared().setOpener(nullptr);
    EXPECT_EQ(opener->opened(), std::vector<std::string>{folder});
}

TEST_F(RackViewPresets, AnotherEffectsFileBeepsAndChangesNothing) {
    RackHost other;
    ASSERT_TRUE(other.loadModule(0));
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    // The state is read from the module inside the other rack, not from the rack, which makes a
    // well-formed preset file of a different effect.
    AudioUnitGetProperty(other.rack->units[0].load(), kAudioUnitProperty_ClassInfo,
                         kAudioUnitScope_Global, 0, &state, &size);
    CFDataRef data =
        CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(folder + "/Foreign.aupreset", std::ios::binary)
        .write(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data));
    CFRelease(data);
    CFRelease(state);
    view->selectFactory(3);
    view->loadPresetFile(folder + "/Foreign.aupreset");
    EXPECT_EQ(presenter().beeps(), 1);
    EXPECT_EQ(view->presetName(), "Mastering: Loud & Punchy");
}

TEST_F(RackViewPresets, DeletingMovesToTheTrashOrKeepsTheFile) {
    save("Keep");
    save("Present");
    // The confirmation is answered in advance. Deleting a file that is not the current preset must
    // leave the shown name alone.
    presenter().pressAlertButton("Delete");
    view->deletePreset(folder + "/Keep.aupreset");
    EXPECT_FALSE(fs::exists(folder + "/Keep.aupreset"));
    EXPECT_EQ(view->presetName(), "Present");

    // When the trash refuses, the file and its name both stay and a beep reports it; the file must
    // not be deleted for good instead.
    files->failTrash = true;
    presenter().pressAlertButton("Delete");
    view->deletePreset(folder + "/Present.aupreset");
    EXPECT_TRUE(fs::exists(folder + "/Present.aupreset"));
    EXPECT_EQ(presenter().beeps(), 1);
    EXPECT_EQ(view->presetName(), "Present");

    files->failTrash = false;
    presenter().pressAlertButton("Delete");
    view->deletePreset(folder + "/Present.aupreset");
    // Once the current preset's file is gone the rack may no longer show its name.
    EXPECT_EQ(view->presetName(), "Untitled");
}

TEST_F(RackViewPresets, SuggestedNamesAreSafeFileNames) {
    CFStringRef hostile = CFSTR("Group: ../../outside/name");
    // Number -1 marks a user preset, whose name can be any text a host supplies.
    const AUPreset preset{-1, hostile};
    AudioUnitSetProperty(host.au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                         &preset, sizeof preset);
    const std::string suggested = view->suggestedPresetName();
    // Without a slash the name cannot lead into another folder, and without a leading dot the
    // saved file is not hidden from the preset list.
    EXPECT_EQ(suggested.find('/'), std::string::npos);
    EXPECT_NE(suggested.front(), '.');
}

} // namespace
} // namespace racktest
