// A part of a panel's moving artwork that does not move: painted once into a bitmap at the
// current canvas's device pixels and copied from there every frame. It is painted again when its
// key or the canvas's transform (zoom, backing scale, position) changes. UI thread only.
#pragma once

#include <AppKit/Bitmap.h>
#include <AppKit/Geometry.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace orv::ui {

class CachedLayer {
public:
    // Draws what `paint` draws inside `region` (user space of the current canvas), source-over
    // under the current clip, from the cached picture when its key and transform still hold.
    // `paint` must draw nothing outside `region` and must not depend on what lies below it.
    // A recording canvas, or a rotated or skewed transform, gets `paint` itself.
    void draw(CGRect region, std::uint64_t key, const std::function<void()>& paint);
    // Forgets the picture.
    void clear() { bitmap_.reset(); }
    // Whether a picture is held (for tests).
    bool cached() const { return bitmap_ != nullptr; }

private:
    std::unique_ptr<plat::Bitmap> bitmap_;
    CGAffineTransform ctm_ = CGAffineTransformIdentity;
    CGRect pixels_ = CGRectZero;
    std::uint64_t key_ = 0;
};

} // namespace orv::ui
