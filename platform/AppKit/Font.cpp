/*
 * Resolves font names to faces in the font registry, turns them into Pango descriptions and
 * measures text with them. A Font keeps fontconfig's weight, slant and width numbers;
 * newPangoDescription() converts them to Pango's scales whenever metrics or a description are
 * needed. AttributedString joins text with a font, colour and kern, and lays itself out once, on
 * the first request for its size or glyph count. Drawing goes to the current canvas.
 */
#include <AppKit/Font.h>

#include <AppKit/Canvas.h>
#include <AppKit/detail/FontRegistry.h>
#include <AppKit/detail/TextLayout.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>

namespace plat {
namespace {

// Reduces the scale to three steps: semibold and heavier become Bold, and anything lighter than
// medium, thin faces included, becomes Regular. The exact number stays in fcWeight_ for Pango.
FontWeight weightOf(int fcWeight) {
    if (fcWeight >= FC_WEIGHT_DEMIBOLD) return FontWeight::Bold;
    if (fcWeight >= FC_WEIGHT_MEDIUM) return FontWeight::Medium;
    return FontWeight::Regular;
}

PangoStretch stretchOf(int fcWidth) {
    struct Step {
        int width;
        PangoStretch stretch;
    };
    static constexpr Step kSteps[] = {
        {FC_WIDTH_ULTRACONDENSED, PANGO_STRETCH_ULTRA_CONDENSED},
        {FC_WIDTH_EXTRACONDENSED, PANGO_STRETCH_EXTRA_CONDENSED},
        {FC_WIDTH_CONDENSED, PANGO_STRETCH_CONDENSED},
        {FC_WIDTH_SEMICONDENSED, PANGO_STRETCH_SEMI_CONDENSED},
        {FC_WIDTH_NORMAL, PANGO_STRETCH_NORMAL},
        {FC_WIDTH_SEMIEXPANDED, PANGO_STRETCH_SEMI_EXPANDED},
        {FC_WIDTH_EXPANDED, PANGO_STRETCH_EXPANDED},
        {FC_WIDTH_EXTRAEXPANDED, PANGO_STRETCH_EXTRA_EXPANDED},
        {FC_WIDTH_ULTRAEXPANDED, PANGO_STRETCH_ULTRA_EXPANDED},
    };
    PangoStretch best = PANGO_STRETCH_NORMAL;
    int bestDistance = 1 << 30;
    for (const Step& s : kSteps) {
        // Picks the nearest step: a width of 80 is 5 from condensed (75) and 7 from semi-condensed
        // (87), so condensed wins. The strict comparison keeps the narrower step on a tie.
        if (std::abs(s.width - fcWidth) < bestDistance) {
            bestDistance = std::abs(s.width - fcWidth);
            best = s.stretch;
        }
    }
    return best;
}

PangoStyle styleOf(int fcSlant) {
    // Oblique has the higher fontconfig number, so it must be tested before italic.
    if (fcSlant >= FC_SLANT_OBLIQUE) return PANGO_STYLE_OBLIQUE;
    if (fcSlant >= FC_SLANT_ITALIC) return PANGO_STYLE_ITALIC;
    return PANGO_STYLE_NORMAL;
}

} // namespace

bool Font::exists(std::string_view postScriptName) {
    return !postScriptName.empty() && detail::findFace(postScriptName).has_value();
}

std::optional<Font> Font::named(std::string_view postScriptName, double size) {
    if (postScriptName.empty()) return std::nullopt;
    auto face = detail::findFace(postScriptName);
    if (!face) return std::nullopt;
    Font f;
    // The name is taken from the face found, not from the caller's spelling.
    f.postScriptName_ = face->postScriptName;
    f.family_ = face->family;
    f.style_ = face->style;
    f.fcWeight_ = face->fcWeight;
    f.fcSlant_ = face->fcSlant;
    f.fcWidth_ = face->fcWidth;
    f.size_ = size;
    f.weight_ = weightOf(face->fcWeight);
    return f;
}

Font Font::systemFont(double size, FontWeight weight) {
    const detail::FaceInfo face = detail::systemFace(weight);
    Font f;
    f.postScriptName_ = face.postScriptName;
    f.family_ = face.family;
    f.style_ = face.style;
    f.fcWeight_ = face.fcWeight;
    f.fcSlant_ = FC_SLANT_ROMAN;
    f.fcWidth_ = FC_WIDTH_NORMAL;
    f.size_ = size;
    // Keeps the weight asked for, while fcWeight_ holds that of the face found; the two may
    // differ.
    f.weight_ = weight;
    f.system_ = true;
    return f;
}

Font Font::namedOrSystem(std::string_view postScriptName, double size, FontWeight fallbackWeight) {
    if (auto f = named(postScriptName, size)) return *f;
    return systemFont(size, fallbackWeight);
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = size;
    return f;
}

// The caller owns the result and must release it with pango_font_description_free().
PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_.c_str());
    // Fontconfig and Pango number weights differently: bold is 200 in the first and 700 in the
    // second.
    pango_font_description_set_weight(d, static_cast<PangoWeight>(FcWeightToOpenType(fcWeight_)));
    pango_font_description_set_style(d, styleOf(fcSlant_));
    pango_font_description_set_stretch(d, stretchOf(fcWidth_));
    const double size = std::isfinite(size_) && size_ > 0 ? size_ : 0;
    // An absolute size is not scaled by the screen resolution. Pango counts in 1/1024 units, so
    // size 12 is passed as 12288; a negative or non-finite size is passed as 0.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

std::string Font::pangoDescription() const {
    PangoFontDescription* d = newPangoDescription();
    char* s = pango_font_description_to_string(d);
    std::string out = s ? s : "";
    // Pango allocates the string with GLib, so it is copied and then released with g_free().
    g_free(s);
    pango_font_description_free(d);
    return out;
}

namespace {

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
};

// Nothing is cached, so each call asks Pango again; lineHeight() therefore calls it once and adds
// both parts.
LineMetrics metricsOf(const Font& font) {
    PangoFontDescription* d = font.newPangoDescription();
    PangoFontMetrics* m = pango_context_get_metrics(detail::measuringContext(), d, nullptr);
    LineMetrics out{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
                    pango_font_metrics_get_descent(m) / double(PANGO_SCALE)};
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return out;
}

} // namespace

double Font::ascender() const {
    return metricsOf(*this).ascent;
}
double Font::descender() const {
    return metricsOf(*this).descent;
}
double Font::lineHeight() const {
    const LineMetrics m = metricsOf(*this);
    return m.ascent + m.descent;
}

bool registerFontFile(const std::string& path) {
    return !path.empty() && detail::addFontFile(path);
}

AttributedString::AttributedString(std::string text, Font font, Color color, double kern)
    : text_(std::move(text)), font_(std::move(font)), color_(color), kern_(kern) {}

void AttributedString::measure() const {
    if (measured_) return;
    // Set before the checks, so text with an unusable size or kern is also examined only once and
    // keeps its initial glyph count and size.
    measured_ = true;
    if (!std::isfinite(kern_) || !std::isfinite(font_.pointSize()) || font_.pointSize() <= 0)
        return;
    // Measured in the shared context, not on a canvas, so sizes are available before anything is
    // drawn.
    detail::TextLine line(detail::measuringContext(), *this);
    glyphs_ = line.glyphs();
    size_ = {line.width(), line.height()};
}

int AttributedString::glyphCount() const {
    measure();
    return glyphs_;
}

CGSize AttributedString::size() const {
    measure();
    return size_;
}

void AttributedString::drawAtPoint(CGPoint p) const {
    // Without a current canvas the call draws nothing.
    if (Canvas* c = currentCanvas()) c->drawText(*this, p);
}

} // namespace plat
