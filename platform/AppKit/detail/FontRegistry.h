// Process-wide font state behind Font and AttributedString: fontconfig look-ups by PostScript
// name (cached until a font file is registered) and the pango font map and contexts text is laid
// out with.
#pragma once

#include <AppKit/Font.h>

#include <pango/pangocairo.h>

#include <optional>
#include <string>
#include <string_view>

namespace plat::detail {

struct FaceInfo {
    std::string postScriptName;
    std::string family;
    std::string style;
    int fcWeight = 80; // fontconfig weight scale
    int fcSlant = 0;
    int fcWidth = 100;
};

// The face whose PostScript name is exactly `name`.
std::optional<FaceInfo> findFace(std::string_view name);
// The system family's face closest to a weight.
FaceInfo systemFace(FontWeight weight);
// Adds a font file to the process's font configuration and drops the caches.
bool addFontFile(const std::string& path);

// The shared pango context for measuring (identity transform, unhinted metrics). Main thread.
PangoContext* measuringContext();
// The shared pango context for drawing, updated to the transform of cr. Main thread.
PangoContext* drawingContext(cairo_t* cr);

} // namespace plat::detail
