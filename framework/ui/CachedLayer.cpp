/*
 * Paints a region into an offscreen bitmap and copies that to the current canvas, repainting when
 * the key, the transform or the pixel rectangle differs from the stored one. Where a bitmap cannot
 * serve, it runs the paint function directly, so the artwork still appears.
 */
#include "framework/ui/CachedLayer.h"

#include "framework/ui/Draw.h"

#include <AppKit/Canvas.h>

#include <cmath>

namespace orv::ui {

namespace {

bool sameTransform(const CGAffineTransform& a, const CGAffineTransform& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

} // namespace

void CachedLayer::draw(CGRect region, std::uint64_t key, const std::function<void()>& paint) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    const CGAffineTransform t = canvas->ctm();
    if (canvas->recorder() || t.b != 0 || t.c != 0) {
        paint();
        return;
    }
    const CGRect pixels = CGRectIntegral(CGRectApplyAffineTransform(region, t));
    // These limits come before the casts to int below, which are undefined for infinite values;
    // 8000 by 8000 pixels is the largest square still cached.
    if (CGRectIsEmpty(pixels) || !std::isfinite(pixels.origin.x) ||
        !std::isfinite(pixels.origin.y) || pixels.size.width * pixels.size.height > 64.0e6) {
        paint();
        return;
    }
    if (!bitmap_ || key != key_ || !sameTransform(t, ctm_) || !CGRectEqualToRect(pixels, pixels_)) {
        auto bitmap = std::make_unique<plat::Bitmap>(static_cast<int>(pixels.size.width),
                                                     static_cast<int>(pixels.size.height));
        if (!bitmap->isValid()) {
            bitmap_.reset();
            paint();
            return;
        }
        {
            plat::Canvas layer(bitmap->surface(), canvas->backingScale());
            // Keeps the canvas's scale but moves the rectangle's corner to the bitmap's (0, 0):
            // with scale 2, tx 100 and origin 120, a region starting at x = 10 lands on 20 - 20 =
            // 0.
            layer.concat({t.a, 0, 0, t.d, t.tx - pixels.origin.x, t.ty - pixels.origin.y});
            // While this scope lives, cg() returns the layer, so the toolkit's helpers called by
            // paint draw into the bitmap.
            plat::CurrentCanvasScope scope(layer);
            paint();
        }
        cairo_surface_flush(bitmap->surface());
        bitmap_ = std::move(bitmap);
        key_ = key;
        ctm_ = t;
        pixels_ = pixels;
    }
    canvas->drawBitmapAtPixel(*bitmap_, static_cast<int>(pixels.origin.x),
                              static_cast<int>(pixels.origin.y));
}

} // namespace orv::ui
