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

} // namespace

void registerBundleFonts() {
    static bool done = false;
    if (done) return;
    done = true;

    // The file holding this very code is the bundle's executable: <bundle>/Contents/<arch>/<exe>.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&registerBundleFonts), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return;
    namespace fs = std::filesystem;
    const fs::path resources = fs::path(info.dli_fname).parent_path().parent_path() / "Resources";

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
