// Foundation's file manager: the user's Library folder, folders, listing, reading and atomic
// writing, moving to the trash and removing.
//
// "$HOME/Library" stands for the user's Library folder, so a process (or a test) that sets HOME
// to another folder keeps all of its files there. The trash follows the freedesktop layout under
// $HOME/.local/share/Trash: the item goes to files/<name>, and info/<name>.trashinfo records its
// original path and deletion date so that any desktop can put it back.
//
// The process-wide manager can be replaced (setDefaultManager) by a subclass that fails on
// purpose, so that callers' failure paths can be tested.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class FileManager {
public:
    virtual ~FileManager() = default;

    // The installed manager (a plain FileManager unless replaced).
    static FileManager& defaultManager();
    // Installs a replacement; nullptr restores the plain manager.
    static void setDefaultManager(std::shared_ptr<FileManager> manager);

    // $HOME, or the password database's home folder when HOME is unset or empty.
    static std::string homeDirectory();
    // $HOME/Library.
    std::string userLibraryDirectory() const;
    // $HOME/.local/share/Trash.
    std::string trashDirectory() const;

    // Creates the folder (and its missing parents with intermediates). An existing folder
    // counts as success.
    virtual bool createDirectory(const std::string& path, bool intermediates,
                                 std::string* error = nullptr);
    // Full paths of the folder's entries sorted by name, entries whose name starts with "."
    // skipped; nothing when the folder cannot be read.
    virtual std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;

    // The whole file; nothing when it cannot be read.
    virtual std::optional<std::vector<uint8_t>> contentsAtPath(const std::string& path);
    // Writes to a temporary file beside the target, flushes it and renames it over the target,
    // so a reader sees either the old or the new content, never a part.
    virtual bool writeAtomically(const std::string& path, const void* bytes, size_t length,
                                 std::string* error = nullptr);

    // Moves the item into the trash; on success resultingPath (when given) receives its path
    // inside the trash.
    virtual bool trashItem(const std::string& path, std::string* resultingPath = nullptr,
                           std::string* error = nullptr);
    // Removes a file, or a folder with everything in it.
    virtual bool removeItem(const std::string& path, std::string* error = nullptr);
};

} // namespace plat
