// The bundle's Resources folder is found from the file that holds the toolkit's code; in this
// test that file is the test executable, <build>/tests/framework/ui/<exe>, so the folder is
// <build>/tests/framework/Resources.
#include "framework/ui/Fonts.h"

#include <AppKit/Font.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* kSourceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Copies the source font under a new PostScript name of the same length, so that the copy is a
// face the system does not know yet.
void writeRenamedFont(const fs::path& to, const std::string& newName) {
    const std::string oldName = "DejaVuSans";
    ASSERT_EQ(newName.size(), oldName.size());
    std::ifstream in(kSourceFont, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    auto replaceAll = [&](const std::string& from, const std::string& with) {
        for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + 1))
            data.replace(at, from.size(), with);
    };
    auto utf16 = [](const std::string& s) {
        std::string out;
        for (char ch : s)
            out += std::string{'\0', ch};
        return out;
    };
    replaceAll(oldName, newName);
    replaceAll(utf16(oldName), utf16(newName));
    std::ofstream(to, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

} // namespace

TEST(BundleFonts, RegistersFontFilesOfTheResourcesFolderOncePerProcess) {
    if (!fs::exists(kSourceFont)) GTEST_SKIP() << "no DejaVu Sans to copy";
    const fs::path resources =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Resources";
    fs::remove_all(resources);
    fs::create_directories(resources);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{resources};

    writeRenamedFont(resources / "Upper.TTF", "QvrlTestA1");
    writeRenamedFont(resources / "mixed.OtF", "QvrlTestB1");
    writeRenamedFont(resources / "web.woff", "QvrlTestC1");
    writeRenamedFont(resources / "ttf", "QvrlTestE1"); // no extension at all
    for (const char* name : {"QvrlTestA1", "QvrlTestB1", "QvrlTestC1", "QvrlTestE1"})
        ASSERT_FALSE(plat::Font::exists(name)) << name;

    orv::ui::registerBundleFonts();
    EXPECT_TRUE(plat::Font::exists("QvrlTestA1"));
    EXPECT_TRUE(plat::Font::exists("QvrlTestB1"));
    EXPECT_FALSE(plat::Font::exists("QvrlTestC1"));
    EXPECT_FALSE(plat::Font::exists("QvrlTestE1"));

    // Later calls do nothing, even with new files in the folder.
    writeRenamedFont(resources / "later.ttf", "QvrlTestD1");
    orv::ui::registerBundleFonts();
    EXPECT_FALSE(plat::Font::exists("QvrlTestD1"));
}
