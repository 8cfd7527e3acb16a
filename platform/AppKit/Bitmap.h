// An ARGB bitmap with a pixel size and a size in points, PNG file input/output, and a canvas
// that draws into it.
#pragma once

#include <AppKit/Color.h>
#include <AppKit/Geometry.h>

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

class Canvas;

class Bitmap {
public:
    // Starts fully transparent; its point size equals its pixel size. A non-positive or huge
    // size gives an empty bitmap (isValid() false) that draws nothing.
    Bitmap(int pixelWidth, int pixelHeight);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool isValid() const { return surface_ != nullptr; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // The size it covers when drawn, in points (default: the pixel size).
    CGSize size() const { return size_; }
    void setSize(CGSize points) { size_ = points; }

    // A pixel (row 0 at the top), not premultiplied; clear outside the bitmap.
    Color pixelAt(int x, int y) const;
    // The same as 0xAARRGGBB with 8-bit components.
    uint32_t argbAt(int x, int y) const;

    // A canvas on this bitmap with the platform's bitmap base: origin at the bottom-left pixel
    // corner, y up, one unit per pixel. Flip it with translate(0, pixelHeight) and
    // scale(k, −k) to draw in flipped points at k pixels per point. The bitmap must outlive it.
    Canvas makeCanvas();

    bool writePNG(const std::string& path) const;
    // Nothing when the file cannot be read as a PNG.
    static std::optional<Bitmap> readPNG(const std::string& path);

    // The cairo image surface (ARGB32, premultiplied); null when invalid.
    cairo_surface_t* surface() const { return surface_; }

private:
    explicit Bitmap(cairo_surface_t* adopted);
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    CGSize size_{};
};

} // namespace plat
