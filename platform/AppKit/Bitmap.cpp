/*
 * Owns one cairo ARGB32 image surface and moves pixels between it, PNG files and canvases. A null
 * surface_ with zero sizes is the empty state, reached by a rejected size, a failed allocation or
 * being moved from, and reads, writes and drawing check for it first. Pixels are stored
 * premultiplied, so argbAt converts them back, and pixelAt builds on argbAt.
 */
#include <AppKit/Bitmap.h>

#include <AppKit/Canvas.h>

#include <utility>

namespace plat {
namespace {

// cairo's largest image side.
constexpr int kMaxSide = 32767;

} // namespace

Bitmap::Bitmap(int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxSide || pixelHeight > kMaxSide)
        return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo returns an error surface rather than null, so the status is what
        // counts.
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = pixelWidth;
    height_ = pixelHeight;
    size_ = {double(pixelWidth), double(pixelHeight)};
}

// Takes over the caller's reference without checks; readPNG has already confirmed success and
// ARGB32.
Bitmap::Bitmap(cairo_surface_t* adopted)
    : surface_(adopted), width_(cairo_image_surface_get_width(adopted)),
      height_(cairo_image_surface_get_height(adopted)), size_{double(width_), double(height_)} {}

Bitmap::~Bitmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(Bitmap&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)), width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)), size_(std::exchange(o.size_, CGSizeZero)) {}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
    if (this != &o) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(o.surface_, nullptr);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        size_ = std::exchange(o.size_, CGSizeZero);
    }
    return *this;
}

uint32_t Bitmap::argbAt(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    // The row offset is widened before multiplying: 32767 rows of 131068 bytes exceed a 32-bit
    // int.
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<long>(y) * cairo_image_surface_get_stride(surface_);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Rounds to nearest: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The early
    // return for alpha 0 keeps the divisor nonzero.
    auto unpremultiply = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
    return (a << 24) | (unpremultiply((p >> 16) & 0xFF) << 16) |
           (unpremultiply((p >> 8) & 0xFF) << 8) | unpremultiply(p & 0xFF);
}

Color Bitmap::pixelAt(int x, int y) const {
    const uint32_t p = argbAt(x, y);
    return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0,
            (p >> 24) / 255.0};
}

Canvas Bitmap::makeCanvas() {
    if (!surface_) {
        // A canvas on a scratch surface so that drawing into an empty bitmap is harmless.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        Canvas c(scratch);
        // The canvas's cairo context holds its own reference, so the scratch surface lives on.
        cairo_surface_destroy(scratch);
        return c;
    }
    cairo_t* cr = cairo_create(surface_);
    // The platform's bitmap base: origin at the bottom-left corner, y up.
    cairo_translate(cr, 0, height_);
    // Together these map y to height − y: at height 100, user y 0 lands on device y 100.
    cairo_scale(cr, 1, -1);
    Canvas c(cr);
    cairo_destroy(cr);
    return c;
}

bool Bitmap::writePNG(const std::string& path) const {
    if (!surface_ || path.empty()) return false;
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::optional<Bitmap> Bitmap::readPNG(const std::string& path) {
    if (path.empty()) return std::nullopt;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return std::nullopt;
    }
    // The new Bitmap now owns png, so this path must not destroy it.
    if (cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32) return Bitmap(png);
    // Other pixel formats are converted so every bitmap is ARGB.
    Bitmap out(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    if (out.isValid()) {
        cairo_t* cr = cairo_create(out.surface_);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(png);
    if (!out.isValid()) return std::nullopt;
    return out;
}

} // namespace plat
