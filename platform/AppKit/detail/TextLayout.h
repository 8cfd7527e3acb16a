// One line of attributed text laid out by pango, with the kern added after every glyph cluster.
#pragma once

#include <AppKit/Font.h>

#include <pango/pangocairo.h>

namespace plat::detail {

class TextLine {
public:
    TextLine(PangoContext* context, const AttributedString& text);
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    // Natural advance width plus glyphs × kern.
    double width() const { return width_; }
    double height() const { return height_; }
    // Distance from the top of the line box to the baseline.
    double baseline() const { return baseline_; }
    int glyphs() const { return glyphs_; }
    // The kerned line, ready for pango_cairo_show_layout_line; null for empty text.
    PangoLayoutLine* line() const { return line_; }

private:
    PangoLayout* layout_ = nullptr;
    PangoLayoutLine* line_ = nullptr;
    double width_ = 0;
    double height_ = 0;
    double baseline_ = 0;
    int glyphs_ = 0;
};

} // namespace plat::detail
