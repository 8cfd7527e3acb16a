// Open and save panels: the user picks an existing file, or a folder and a name for a new one.
//
// A save panel turns the typed name into a file name of its folder: path separators become
// "-", leading dots and spaces are dropped, and one of the allowed extensions is added when the
// name has none of them. So a name never leads out of the folder ("../x" becomes "-x", "a/b"
// becomes "a-b") and never makes a hidden file; a name with nothing left is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat {

inline constexpr long kModalResponseCancel = 0;
inline constexpr long kModalResponseOK = 1;

// The file name a typed name becomes, or nothing when none is left (see above).
std::optional<std::string> safeFileName(const std::string& typed,
                                        const std::vector<std::string>& allowedFileTypes);

class OpenPanel {
public:
    std::string directory;                     // where the panel starts
    std::vector<std::string> allowedFileTypes; // extensions without the dot; empty: any
    std::string message;

    // kModalResponseOK with a chosen file (an existing regular file of an allowed type),
    // otherwise kModalResponseCancel.
    long runModal();
    const std::optional<std::string>& path() const { return path_; }

private:
    std::optional<std::string> path_;
};

class SavePanel {
public:
    std::string directory;
    std::vector<std::string> allowedFileTypes;
    std::string message;
    std::string nameFieldStringValue; // the suggested name

    // kModalResponseOK with the path to write, otherwise kModalResponseCancel. Replacing an
    // existing file needs the user's confirmation.
    long runModal();
    const std::optional<std::string>& path() const { return path_; }

private:
    std::optional<std::string> path_;
};

} // namespace plat
