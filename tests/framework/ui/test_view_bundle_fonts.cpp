// A font an effect ships among its resources: the build copies it into the component's Resources
// folder, and the panel, whose code sits in the view bundle inside that folder, registers it from
// there when it opens.
#include "support/CocoaViewHost.h"

#include <AppKit/Font.h>

#include <filesystem>

namespace {

TEST(ViewBundleFonts, ThePanelRegistersTheFontsTheBuildCopiedIntoTheComponent) {
    const char* face = "QuorvelTestBlocks-Regular";
    ASSERT_FALSE(plat::Font::exists(face));
    orvtest::CocoaViewHost host;
    ASSERT_NO_FATAL_FAILURE(host.open("Pnls"));
    char path[4096] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(host.info.mCocoaAUViewBundleLocation, true,
                                                 reinterpret_cast<UInt8*>(path), sizeof path));
    // <component>/Contents/Resources/<Name>View.bundle: the font lies beside the view bundle.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path).parent_path() /
                                        "QuorvelTestBlocks.ttf"));

    plat::AUCocoaUIBase* factory = host.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(plat::Font::exists(face)) << "registered before the panel opened";
    auto view = factory->uiViewForAudioUnit(host.au, {960, 330});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(plat::Font::exists(face));
    const auto font = plat::Font::named(face, 12);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->familyName(), "QuorvelTestBlocks");
}

} // namespace
