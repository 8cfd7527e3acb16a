// The panel fonts: the bundle's own font files and the theme's font lookup.
#pragma once

#include <AppKit/Font.h>

namespace orv::ui {

// Once per process: registers every .otf and .ttf file (extension in any case) found directly in
// the plug-in bundle's Resources folder, where the build copies an effect's resources. That is
// the Resources folder of the bundle holding this code, or, when this code is a panel's view
// bundle inside a component (<component>/Contents/Resources/<Name>View.bundle), the component's.
// Silent on every failure; later calls do nothing, even when the first found no folder.
void registerBundleFonts();

// The theme's bold or regular panel font at a size; the bold or medium-weight system font when
// no font has the theme's name.
plat::Font font(double size, bool bold);

} // namespace orv::ui
