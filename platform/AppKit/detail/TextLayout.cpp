/*
 * Lays out one line of text with pango, then widens every glyph cluster by the kern, so that
 * measuring and drawing use the same adjusted line. The line belongs to the layout, which the
 * object keeps until it is destroyed; empty text makes no layout and leaves the measures at zero.
 */
#include <AppKit/detail/TextLayout.h>

#include <cmath>

namespace plat::detail {

TextLine::TextLine(PangoContext* context, const AttributedString& text) {
    if (text.string().empty()) return;
    layout_ = pango_layout_new(context);
    PangoFontDescription* desc = text.font().newPangoDescription();
    pango_layout_set_font_description(layout_, desc);
    pango_font_description_free(desc);
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    pango_layout_set_text(layout_, text.string().c_str(), static_cast<int>(text.string().size()));

    line_ = pango_layout_get_line(layout_, 0);
    if (!line_) return;
    PangoRectangle logical{};
    // Measured before the clusters are widened, so the kern is added to the width once, at the
    // end: 3 clusters at kern 2 add 6.
    pango_layout_line_get_extents(line_, nullptr, &logical);
    baseline_ = pango_layout_get_baseline(layout_) / double(PANGO_SCALE);
    height_ = logical.height / double(PANGO_SCALE);

    const double kern = text.kern();
    const int kernUnits = static_cast<int>(std::lround(kern * PANGO_SCALE));
    for (GSList* run = line_->runs; run; run = run->next) {
        auto* item = static_cast<PangoGlyphItem*>(run->data);
        PangoGlyphString* glyphs = item->glyphs;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            if (!glyphs->glyphs[i].attr.is_cluster_start) continue;
            ++glyphs_;
            glyphs->glyphs[i].geometry.width += kernUnits;
        }
    }
    width_ = logical.width / double(PANGO_SCALE) + glyphs_ * kern;
}

TextLine::~TextLine() {
    if (layout_) g_object_unref(layout_);
}

} // namespace plat::detail
