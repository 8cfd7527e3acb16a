// Fonts by PostScript name (through fontconfig), the system font, font-file registration for the
// process, and single-line attributed text with colour and kerning (through pango).
#pragma once

#include <AppKit/Color.h>
#include <AppKit/Geometry.h>

#include <optional>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace plat {

enum class FontWeight { Regular, Medium, Bold };

class Font {
public:
    // The family every fallback draws with; it carries the glyphs ◀ ▶ ▴ ▾ — −.
    static constexpr const char* kSystemFamily = "DejaVu Sans";

    // True when an installed or registered font has exactly this PostScript name
    // (case-sensitive, no substitution).
    static bool exists(std::string_view postScriptName);
    // The font with exactly this PostScript name; nothing when none exists.
    static std::optional<Font> named(std::string_view postScriptName, double size);
    // The system font at a weight.
    static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
    // named(), else the system font at the given weight.
    static Font namedOrSystem(std::string_view postScriptName, double size,
                              FontWeight fallbackWeight = FontWeight::Regular);

    // The face's PostScript name ("DejaVuSans", "DejaVuSans-Bold", ...).
    const std::string& postScriptName() const { return postScriptName_; }
    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    // The weight asked for (a system font keeps the weight it was asked at).
    FontWeight weight() const { return weight_; }
    bool isSystemFont() const { return system_; }
    Font withSize(double size) const;

    // Line metrics in points at this size.
    double ascender() const;
    double descender() const; // positive distance below the baseline
    double lineHeight() const;

    // The pango font description that selects this face ("Family Style Size").
    std::string pangoDescription() const;
    // A new pango description of this face at its size in user units (free it with
    // pango_font_description_free).
    PangoFontDescription* newPangoDescription() const;

private:
    Font() = default;
    std::string postScriptName_;
    std::string family_;
    std::string style_;
    int fcWeight_ = 80;
    int fcSlant_ = 0;
    int fcWidth_ = 100;
    double size_ = 12;
    FontWeight weight_ = FontWeight::Regular;
    bool system_ = false;
};

// Makes the fonts in a font file usable by name for this process. False when the file cannot be
// added (a file registered before counts as registered).
bool registerFontFile(const std::string& path);

// One line of text in one font, colour and kerning.
class AttributedString {
public:
    AttributedString(std::string text, Font font, Color color = Color::black(), double kern = 0);

    const std::string& string() const { return text_; }
    const Font& font() const { return font_; }
    const Color& color() const { return color_; }
    // Points added after every glyph, the last included.
    double kern() const { return kern_; }

    // Number of glyph clusters (user-perceived characters) that receive the kern.
    int glyphCount() const;
    // Width: the natural advance width plus glyphCount() × kern; height: the font's line height.
    CGSize size() const;
    // Draws with the top-left corner of its line box at p into the current canvas (nothing
    // without one).
    void drawAtPoint(CGPoint p) const;

private:
    void measure() const;
    std::string text_;
    Font font_;
    Color color_;
    double kern_ = 0;
    mutable bool measured_ = false;
    mutable int glyphs_ = 0;
    mutable CGSize size_{};
};

} // namespace plat
