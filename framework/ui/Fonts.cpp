#include "framework/ui/Fonts.h"

#include "framework/ui/Theme.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace orv::ui {
namespace {

std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

bool isFontFile(const std::filesystem::path& p) {
    const std::string ext = lowerCase(p.extension().string());
    return ext == ".otf" || ext == ".ttf";
}

// The plug-in bundle's Resources folder for the executable `exe`, which sits in
// <bundle>/Contents/<arch>/. A view bundle's is the Resources folder it lies in.
std::filesystem::path resourcesFolder(const std::filesystem::path& exe) {
    const std::filesystem::path contents = exe.parent_path().parent_path();
    const std::filesystem::path bundle = contents.parent_path();
    if (lowerCase(bundle.extension().string()) == ".bundle" &&
        bundle.parent_path().filename() == "Resources")
        return bundle.parent_path();
    return contents / "Resources";
}

} // namespace

void registerBundleFonts() {
    static bool done = false;
    if (done) return;
    done = true;

    // The file holding this very code is the bundle's executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&registerBundleFonts), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return;
    namespace fs = std::filesystem;
    const fs::path resources = resourcesFolder(info.dli_fname);

    std::error_code ec;
    for (fs::directory_iterator it(resources, ec), end; !ec && it != end; it.increment(ec)) {
        // Several bundles of the suite register the same fonts: a failure here is harmless.
        if (isFontFile(it->path())) plat::registerFontFile(it->path().string());
    }
}

plat::Font font(double size, bool bold) {
    const Theme& t = theme();
    if (auto f = plat::Font::named(bold ? t.boldFontName : t.fontName, size)) return *f;
    return plat::Font::systemFont(size, bold ? plat::FontWeight::Bold : plat::FontWeight::Medium);
}

} // namespace orv::ui
