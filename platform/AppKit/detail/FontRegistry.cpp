/*
 * Answers font questions through fontconfig and keeps the answers, along with one pango font map
 * and two contexts, in a single registry under one mutex. Look-ups try their cache before asking
 * fontconfig, and the pango objects are built on first request. Adding a font file empties all of
 * this, so callers should fetch a context when they need it rather than hold on to the pointer.
 */
#include <AppKit/detail/FontRegistry.h>

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace plat::detail {
namespace {

struct Registry {
    std::mutex mutex;
    // Misses are stored too, as empty optionals. std::less<> lets find take a string_view without
    // building a string.
    std::map<std::string, std::optional<FaceInfo>, std::less<>> byName;
    // Keyed by fontconfig weight, not by FontWeight.
    std::map<int, FaceInfo> system;
    PangoFontMap* fontMap = nullptr;
    PangoContext* measuring = nullptr;
    PangoContext* drawing = nullptr;

    // Contexts are rebuilt after a registration so pango sees the new fonts.
    void dropPango() {
        // The null pointers left behind are what makes ensurePango build new objects.
        if (measuring) g_object_unref(measuring);
        if (drawing) g_object_unref(drawing);
        if (fontMap) g_object_unref(fontMap);
        measuring = drawing = nullptr;
        fontMap = nullptr;
    }
};

Registry& registry() {
    static Registry* r = new Registry; // lives for the whole process
    return *r;
}

// Reads the first value, as a pattern may list several, such as a family name in different
// languages. The text belongs to the pattern, so it is returned as a copy that outlives it.
std::string stringOf(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) == FcResultMatch && s)
        return reinterpret_cast<const char*>(s);
    return {};
}

int intOf(FcPattern* p, const char* object, int fallback) {
    int v = 0;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

FaceInfo faceOf(FcPattern* p) {
    FaceInfo f;
    f.postScriptName = stringOf(p, FC_POSTSCRIPT_NAME);
    f.family = stringOf(p, FC_FAMILY);
    f.style = stringOf(p, FC_STYLE);
    f.fcWeight = intOf(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    f.fcSlant = intOf(p, FC_SLANT, FC_SLANT_ROMAN);
    f.fcWidth = intOf(p, FC_WIDTH, FC_WIDTH_NORMAL);
    return f;
}

// Asks fontconfig directly, without the cache; findFace calls it with the lock held.
std::optional<FaceInfo> lookUp(std::string_view name) {
    // fontconfig needs a null-terminated string, which a string_view doesn't promise.
    const std::string key(name);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(key.c_str()));
    // The listed fonts carry just these properties. One that faceOf reads but that is absent here
    // would come out empty or as its fallback.
    FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_WEIGHT,
                                            FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::optional<FaceInfo> found;
    if (set) {
        // fontconfig compares names without case; the platform's test is exact.
        for (int i = 0; i < set->nfont && !found; ++i)
            if (stringOf(set->fonts[i], FC_POSTSCRIPT_NAME) == key) found = faceOf(set->fonts[i]);
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

int fcWeightOf(FontWeight w) {
    switch (w) {
    case FontWeight::Medium:
        return FC_WEIGHT_MEDIUM;
    case FontWeight::Bold:
        return FC_WEIGHT_BOLD;
    case FontWeight::Regular:
        break;
    }
    return FC_WEIGHT_REGULAR;
}

// Turns off hinting and position rounding so that advances stay fractional: a glyph 6.4 units wide
// isn't widened or narrowed to whole pixels, and line widths add up the same at different scales.
PangoContext* newContext(PangoFontMap* map) {
    PangoContext* ctx = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    // Pango has copied the options, so they can be freed here.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

// The caller must hold the registry's lock. Objects that already exist are kept.
void ensurePango(Registry& r) {
    if (!r.fontMap) r.fontMap = pango_cairo_font_map_new();
    if (!r.measuring) r.measuring = newContext(r.fontMap);
    if (!r.drawing) r.drawing = newContext(r.fontMap);
}

} // namespace

// The lock is held during the look-up, so threads asking for the same new name cause one query. An
// unknown name is also queried once, until addFontFile clears the cache.
std::optional<FaceInfo> findFace(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    if (it != r.byName.end()) return it->second;
    auto found = lookUp(name);
    r.byName.emplace(std::string(name), found);
    return found;
}

FaceInfo systemFace(FontWeight weight) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int fcWeight = fcWeightOf(weight);
    auto it = r.system.find(fcWeight);
    if (it != r.system.end()) return it->second;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Font::kSystemFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    // FcFontMatch expects both substitutions first: the configuration's rules, such as family
    // aliases, then defaults for properties left unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FaceInfo face;
    if (match) {
        face = faceOf(match);
        FcPatternDestroy(match);
    } else {
        // With no match at all, the face has the system family's name and the defaults of
        // FaceInfo.
        face.family = Font::kSystemFamily;
    }
    FcPatternDestroy(pattern);
    // Pango is asked for the weight itself, so it picks the nearest face the same way.
    face.fcWeight = fcWeight;
    // The stored weight is the one asked for: if Medium is matched by a Regular face, style names
    // that face while fcWeight stays FC_WEIGHT_MEDIUM.
    r.system.emplace(fcWeight, face);
    return face;
}

bool addFontFile(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    FcConfig* config = FcConfigGetCurrent();
    const bool ok =
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
    // A failed addition leaves the caches alone. After a success even cached misses must go, since
    // the new file may supply that name.
    if (ok) {
        r.byName.clear();
        r.system.clear();
        r.dropPango();
    }
    return ok;
}

// The registry keeps ownership, so callers must not unref the result.
PangoContext* measuringContext() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensurePango(r);
    return r.measuring;
}

PangoContext* drawingContext(cairo_t* cr) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensurePango(r);
    // One context serves every cairo_t, and each call adapts it to the given one. Fetch it again
    // after changing cr's transform or before drawing to another target.
    pango_cairo_update_context(cr, r.drawing);
    return r.drawing;
}

} // namespace plat::detail
