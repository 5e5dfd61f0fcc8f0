/*
 * Owns a cairo recording surface, with a null pointer standing for empty, and paints it shifted to
 * wherever the caller's bounds now lie.
 */
#include "toolkit/canvas/cache.hpp"

namespace quorle::toolkit::canvas {

Cache& Cache::operator=(Cache&& o) noexcept {
    if (this != &o) {
        // Releases the surface held so far, which would leak once the pointer is overwritten.
        clear();
        surface_ = o.surface_;
        size_ = o.size_;
        o.surface_ = nullptr;
    }
    return *this;
}

void Cache::clear() {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

void Cache::draw(Renderer& renderer, const Rect& bounds, const std::function<void(Frame&)>& record) {
    if (!surface_ || size_ != bounds.size()) {
        clear();
        // An unbounded recording keeps vector quality when replayed at any scale.
        surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        size_ = bounds.size();
        cairo_t* rc = cairo_create(surface_);
        {
            // The inner block ends the frame before rc is destroyed, since its destructor still
            // restores state on that context.
            Renderer r(rc);
            Frame frame(r, {0, 0, bounds.width, bounds.height});
            record(frame);
        }
        cairo_destroy(rc);
    }
    cairo_t* cr = renderer.cairo();
    cairo_save(cr);
    // The recording starts at 0,0, so moved bounds of the same size need no new one.
    cairo_set_source_surface(cr, surface_, bounds.x, bounds.y);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace quorle::toolkit::canvas
