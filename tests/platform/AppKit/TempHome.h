// A fresh HOME folder for one test: the user Library, the preferences and the trash of the code
// under test all land inside it, and it is removed afterwards.
#pragma once

#include <AppKit/FileManager.h>
#include <AppKit/UserDefaults.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvtest {

// Points HOME at a newly made unique folder for as long as the object lives, then puts the old
// value back and deletes the folder. HOME belongs to the whole process, so nested objects must end
// in reverse order.
class TempHome {
public:
    TempHome() {
        const char* base = std::getenv("ORV_TEST_TMP");
        std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string tmpl = (root / "home-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
        const char* old = std::getenv("HOME");
        hadHome_ = old != nullptr;
        // Copied, because setenv may invalidate the pointer getenv returned.
        if (old) oldHome_ = old;
        ::setenv("HOME", path_.c_str(), 1);
        // Comes after HOME has changed, as in the destructor, so that the defaults do not carry
        // over between folders.
        plat::UserDefaults::resetStandard();
    }
    ~TempHome() {
        if (hadHome_)
            ::setenv("HOME", oldHome_.c_str(), 1);
        else
            ::unsetenv("HOME");
        // With an error code remove_all reports failure instead of throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        plat::UserDefaults::resetStandard();
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
    std::string oldHome_;
    bool hadHome_ = false;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace orvtest
