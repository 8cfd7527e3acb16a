/*
 * Exercises plat::FileManager on real files: folder creation, listing, atomic writes, trashing,
 * removal and swapping the shared manager. Every test works inside its own TempHome, and the
 * Library and Trash paths it expects lie under that folder. Failures come back as false or an
 * empty optional, and some calls also fill an error string. The last test changes the process-wide
 * default manager and has to put it back itself.
 */
#include <AppKit/FileManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "TempHome.h"

namespace {

using orvtest::readText;
using orvtest::TempHome;
using orvtest::writeText;
namespace fs = std::filesystem;

// Asks for the default manager on every call, so no reference is held across a setDefaultManager()
// call that replaces the object.
plat::FileManager& files() {
    return plat::FileManager::defaultManager();
}

TEST(FileManager, LibraryFoldersLiveUnderHome) {
    TempHome home;
    EXPECT_EQ(files().userLibraryDirectory(), home / "Library");
    EXPECT_EQ(files().trashDirectory(), home / ".local/share/Trash");

    // Nested several levels deep, so that creation without intermediate folders has a missing
    // parent to fail on.
    std::string presets = home / "Library/Audio/Presets/QUORVEL REVUZ/QUORVEL RACK";
    EXPECT_FALSE(files().createDirectory(presets, false)) << "parents are missing";
    EXPECT_TRUE(files().createDirectory(presets, true));
    EXPECT_TRUE(files().createDirectory(presets, true)) << "an existing folder is fine";
    bool isDir = false;
    EXPECT_TRUE(files().fileExists(presets, &isDir));
    EXPECT_TRUE(isDir);

    // A regular file in the way is an error even with intermediates allowed; only an existing
    // folder counts as success.
    writeText(home / "plain", "x");
    std::string error;
    EXPECT_FALSE(files().createDirectory(home / "plain", true, &error));
    EXPECT_FALSE(error.empty());
}

TEST(FileManager, ListingSkipsHiddenEntriesAndSortsByName) {
    TempHome home;
    std::string dir = home / "list";
    for (const char* name : {"b.aupreset", ".hidden.aupreset", "a.aupreset", ".DS_Store"})
        writeText(dir + "/" + name, "x");
    fs::create_directories(dir + "/sub");

    // The result holds full paths, not bare names, and subfolders appear among the files.
    auto entries = files().contentsOfDirectory(dir);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries,
              (std::vector<std::string>{dir + "/a.aupreset", dir + "/b.aupreset", dir + "/sub"}));
    // An unreadable folder yields no value, which callers can tell apart from an empty list.
    EXPECT_FALSE(files().contentsOfDirectory(home / "missing").has_value());
}

TEST(FileManager, AtomicWriteReplacesByRenameAndLeavesNoTemporaryFile) {
    TempHome home;
    std::string path = home / "data/file.plist";
    fs::create_directories(home / "data");
    ASSERT_TRUE(files().writeAtomically(path, "first", 5));
    // Rewriting in place would keep the inode number. With a rename the old file still exists
    // while its replacement is written, so the two numbers must differ.
    struct stat before {};
    ::stat(path.c_str(), &before);
    ASSERT_TRUE(files().writeAtomically(path, "second", 6));
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "the new content must arrive by rename";
    EXPECT_EQ(readText(path), "second");
    EXPECT_EQ(files().contentsAtPath(path)->size(), 6u);
    // Counts the folder's entries: file.plist alone gives 1, and a temporary file left beside it
    // would give 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "data"), fs::directory_iterator()), 1);

    std::string error;
    // Writing does not create the parent folder, so the call fails and leaves nothing to read
    // back.
    EXPECT_FALSE(files().writeAtomically(home / "nofolder/x", "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(files().contentsAtPath(home / "nofolder/x").has_value());
}

// Reads a .trashinfo file into its Path and DeletionDate values.
std::pair<std::string, std::string> trashInfo(const std::string& path) {
    std::string text = readText(path);
    auto value = [&](const std::string& key) {
        // The leading newline and trailing "=" make the key match only as a whole word at the
        // start of a line.
        size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return std::string();
        // Skips the newline, the key and the "="; for "Path" that is 4 + 2 = 6 characters.
        at += key.size() + 2;
        // If the last line has no newline, find() returns npos and substr() stops at the end of
        // the text.
        return text.substr(at, text.find('\n', at) - at);
    };
    // rfind() with position 0 can match only at the very start, so the header must be the first
    // line.
    EXPECT_EQ(text.rfind("[Trash Info]\n", 0), 0u) << text;
    return {value("Path"), value("DeletionDate")};
}

TEST(FileManager, TrashKeepsItemsRecoverable) {
    TempHome home;
    std::string folder = home / "My Presets";
    writeText(folder + "/Clean Master.aupreset", "one");
    std::string trashed;
    ASSERT_TRUE(files().trashItem(folder + "/Clean Master.aupreset", &trashed));
    EXPECT_FALSE(fs::exists(folder + "/Clean Master.aupreset"));
    EXPECT_EQ(trashed, home / ".local/share/Trash/files/Clean Master.aupreset");
    EXPECT_EQ(readText(trashed), "one");

    auto [path, date] = trashInfo(home / ".local/share/Trash/info/Clean Master.aupreset.trashinfo");
    // The record keeps the original absolute path percent-encoded: spaces become %20 while slashes
    // stay as they are.
    EXPECT_EQ(path, home.path() + "/My%20Presets/Clean%20Master.aupreset");
    EXPECT_EQ(date.size(), 19u) << date; // YYYY-MM-DDThh:mm:ss
    EXPECT_EQ(date[10], 'T');

    // A second item of the same name must not overwrite the first one in the trash.
    writeText(folder + "/Clean Master.aupreset", "two");
    std::string second;
    ASSERT_TRUE(files().trashItem(folder + "/Clean Master.aupreset", &second));
    EXPECT_NE(second, trashed);
    // Whatever makes the second name unique must leave the extension last, so the trashed file
    // keeps its type.
    EXPECT_EQ(fs::path(second).extension(), ".aupreset");
    EXPECT_EQ(readText(trashed), "one");
    EXPECT_EQ(readText(second), "two");
    // The info record is named after the file's name inside the trash, not its original name,
    // which keeps the two paired after a rename.
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/" +
                           fs::path(second).filename().string() + ".trashinfo"));

    // Folders go to the trash whole.
    writeText(folder + "/inner/file", "three");
    ASSERT_TRUE(files().trashItem(folder + "/inner", &trashed));
    EXPECT_EQ(readText(trashed + "/file"), "three");
}

TEST(FileManager, TrashAndRemoveFailOnMissingItems) {
    TempHome home;
    std::string error;
    EXPECT_FALSE(files().trashItem(home / "missing", nullptr, &error));
    EXPECT_FALSE(error.empty());
    // A failed trash operation must not leave a record that points at nothing.
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/info/missing.trashinfo"));
    EXPECT_FALSE(files().removeItem(home / "missing"));

    writeText(home / "dir/a/b", "x");
    // Removal takes a folder with everything below it, without needing it emptied first.
    EXPECT_TRUE(files().removeItem(home / "dir"));
    EXPECT_FALSE(fs::exists(home / "dir"));
}

// A replacement manager lets callers' failure paths run.
TEST(FileManager, DefaultManagerCanBeReplaced) {
    // Overrides trashing alone and inherits the rest. The short calls below go through a
    // FileManager reference, so their default arguments come from the base declaration.
    struct FailingTrash : plat::FileManager {
        bool trashItem(const std::string&, std::string*, std::string*) override { return false; }
    };
    TempHome home;
    writeText(home / "f", "x");
    plat::FileManager::setDefaultManager(std::make_shared<FailingTrash>());
    EXPECT_FALSE(plat::FileManager::defaultManager().trashItem(home / "f"));
    // Null brings the built-in manager back. Without this, later tests in the same process would
    // still get the failing one. The file is still there to be trashed because the failing manager
    // did not touch it.
    plat::FileManager::setDefaultManager(nullptr);
    EXPECT_TRUE(plat::FileManager::defaultManager().trashItem(home / "f"));
}

} // namespace
