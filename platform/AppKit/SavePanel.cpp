/*
 * Runs the open and save panels: the current presenter asks the user, and the code here checks the
 * answer against the file system before storing a path. Both panels forget the previous path
 * first, so path() is set only after an OK. Typed names pass through safeFileName before they are
 * joined to the folder.
 */
#include <AppKit/SavePanel.h>

#include <AppKit/Presenter.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace plat {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension after the last dot (not a leading one), lower-cased; empty when none.
std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return lower(name.substr(dot + 1));
}

// Compares without regard to case, so "Take.WAV" fits "wav".
bool hasAllowedType(const std::string& name, const std::vector<std::string>& allowed) {
    if (allowed.empty()) return true;
    std::string ext = extensionOf(name);
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& a) { return lower(a) == ext; });
}

} // namespace

std::optional<std::string> safeFileName(const std::string& typed,
                                        const std::vector<std::string>& allowedFileTypes) {
    std::string name;
    for (char c : typed) {
        // Unsigned, so bytes of 0x80 and above, as in UTF-8 letters, are kept; control characters
        // are dropped.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/')
            name += '-';
        else if (u >= 0x20 && u != 0x7f)
            name += c;
    }
    size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty()) return std::nullopt;
    // Added, not substituted: "take.txt" with "wav" allowed becomes "take.txt.wav". front() is
    // valid because an empty list has already passed the check.
    if (!hasAllowedType(name, allowedFileTypes)) name += "." + allowedFileTypes.front();
    // Room for the longest name a file system takes.
    if (name.size() > 255) return std::nullopt;
    return name;
}

long OpenPanel::runModal() {
    path_.reset();
    std::optional<std::string> chosen = currentPresenter().chooseFileToOpen(*this);
    if (!chosen || chosen->empty()) return kModalResponseCancel;
    fs::path p(*chosen);
    if (p.is_relative()) p = fs::path(directory) / p;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !hasAllowedType(p.filename().string(), allowedFileTypes))
        return kModalResponseCancel;
    path_ = p.lexically_normal().string();
    return kModalResponseOK;
}

long SavePanel::runModal() {
    path_.reset();
    // One presenter answers both questions; the scripted one carries its reply from the first to
    // the second.
    Presenter& presenter = currentPresenter();
    std::optional<std::string> typed = presenter.chooseSaveName(*this);
    if (!typed) return kModalResponseCancel;
    std::optional<std::string> name = safeFileName(*typed, allowedFileTypes);
    if (!name) return kModalResponseCancel;
    std::string path = (fs::path(directory) / *name).string();
    struct stat st {};
    // lstat does not follow links, so even a link whose target is gone counts as existing and
    // needs confirmation. A folder is refused without asking.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || !presenter.confirmReplace(*this, path))
            return kModalResponseCancel;
    }
    path_ = path;
    return kModalResponseOK;
}

} // namespace plat
