/*
 * Owns one cairo image surface, handed on by move so that it is destroyed once. `draw` renders
 * through `record` when size or scale no longer match, then blits; a failed allocation leaves the
 * cache empty, so that call paints nothing and the next one tries again. A change in what `record`
 * would draw goes unnoticed, so the caller has to call `clear` first.
 */
#include "pallidor/src/widgets/raster_cache.hpp"

#include <cmath>
#include <utility>

namespace quorle::pallidor::widgets {

RasterCache::RasterCache(RasterCache&& o) noexcept
    : image_(std::exchange(o.image_, nullptr)), size_(o.size_), scale_(o.scale_) {}

RasterCache& RasterCache::operator=(RasterCache&& o) noexcept {
    if (this != &o) {
        clear();
        image_ = std::exchange(o.image_, nullptr);
        size_ = o.size_;
        scale_ = o.scale_;
    }
    return *this;
}

void RasterCache::clear() noexcept {
    if (image_) cairo_surface_destroy(image_);
    image_ = nullptr;
}

void RasterCache::draw(toolkit::Renderer& r, const toolkit::Rect& bounds,
                       const std::function<void(toolkit::canvas::Frame&)>& record) {
    const float scale = r.device_scale();
    if (!(scale > 0.0f) || !(bounds.width > 0.0f) || !(bounds.height > 0.0f)) return;
    if (!image_ || size_ != bounds.size() || scale_ != scale) {
        clear();
        // 40.2 units at scale 1.5 are 60.3 device pixels, rounded up to 61; one spare makes 62.
        const int w = static_cast<int>(std::ceil(bounds.width * scale)) + 1;
        const int h = static_cast<int>(std::ceil(bounds.height * scale)) + 1;
        image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
            clear();
            return;
        }
        size_ = bounds.size();
        scale_ = scale;
        cairo_t* cr = cairo_create(image_);
        cairo_scale(cr, scale, scale);
        {
            // The scope ends the frame and renderer before the context they draw through is
            // destroyed.
            toolkit::Renderer inner(cr);
            toolkit::canvas::Frame frame(inner, {0, 0, bounds.width, bounds.height});
            record(frame);
        }
        cairo_destroy(cr);
    }
    // Blit at whole device pixels, so the copy stays as sharp as it was drawn.
    cairo_t* cr = r.cairo();
    // The origin is converted while the target's own matrix is still in force; the identity below
    // then maps image pixels one to one.
    double x = bounds.x, y = bounds.y;
    cairo_user_to_device(cr, &x, &y);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, image_, std::round(x), std::round(y));
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace quorle::pallidor::widgets
