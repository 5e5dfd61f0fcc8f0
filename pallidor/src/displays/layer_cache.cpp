/*
 * Paints a rectangle of a display from a kept cairo surface, refilling it only when its picture,
 * pixel size or sub-pixel placement no longer fits. Each draw finds the device pixels the area
 * touches, records through the callback if needed, then copies the surface with the target's own
 * matrix set aside. The size and transform of the last recording stay in the object for the next
 * call to compare with.
 */
#include "pallidor/src/displays/layer_cache.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::pallidor::displays {

LayerCache::~LayerCache() {
    if (surface_) cairo_surface_destroy(surface_);
}

void LayerCache::draw(toolkit::Renderer& r, const toolkit::Rect& area, bool stale,
                      const std::function<void(toolkit::Renderer&)>& record,
                      const std::optional<toolkit::Rect>& opaque) {
    cairo_t* cr = r.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double xs[] = {area.x, area.right(), area.x, area.right()};
    double ys[] = {area.y, area.y, area.bottom(), area.bottom()};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    const double left = std::floor(*std::min_element(xs, xs + 4)), top = std::floor(*std::min_element(ys, ys + 4));
    const double right = std::ceil(*std::max_element(xs, xs + 4)), bottom = std::ceil(*std::max_element(ys, ys + 4));
    // The negated test also sends NaN bounds here, since comparisons with NaN are false.
    if (!(right > left && bottom > top) || right - left > 16384 || bottom - top > 16384) {
        record(r);  // nothing sensible to keep: draw directly
        return;
    }
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    // Taking off the whole-pixel origin lets a moved display keep its layer: at scale 1 with
    // area.x 0, an m.x0 of 30.25 and later 31.25 both leave 0.25, while 31.5 leaves 0.5 and
    // records again.
    const std::array<double, 6> transform{m.xx, m.yx, m.xy, m.yy, m.x0 - left, m.y0 - top};
    if (stale || !surface_ || w != width_ || h != height_ || transform != transform_) {
        if (!surface_ || w != width_ || h != height_) {
            if (surface_) cairo_surface_destroy(surface_);
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            width_ = w;
            height_ = h;
        }
        // The surface may be a reused one, so the old picture is cleared before the operator goes
        // back to OVER for the recording.
        cairo_t* ic = cairo_create(surface_);
        cairo_set_operator(ic, CAIRO_OPERATOR_CLEAR);
        cairo_paint(ic);
        cairo_set_operator(ic, CAIRO_OPERATOR_OVER);
        cairo_matrix_t im;
        cairo_matrix_init(&im, transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
        cairo_set_matrix(ic, &im);
        {
            // The inner renderer has to finish and go out of scope before its cairo context is
            // destroyed below.
            toolkit::Renderer layer(ic);
            record(layer);
            layer.finish();
        }
        cairo_destroy(ic);
        cairo_surface_flush(surface_);
        transform_ = transform;
        ++recordings_;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // cairo_save does not cover the current path, so one left on the context would otherwise join
    // the rectangles added below.
    cairo_new_path(cr);
    if (const toolkit::PixelRect* kept = r.kept_pixels()) {
        // A partial repaint keeps only these pixels: copy no more of the layer than reaches them.
        // The copy is whole-pixel aligned, so a whole-pixel clip leaves each kept pixel as it
        // would be without it.
        const double kx0 = std::max<double>(left, kept->x), ky0 = std::max<double>(top, kept->y);
        const double kx1 = std::min<double>(right, kept->x + kept->width),
                     ky1 = std::min<double>(bottom, kept->y + kept->height);
        if (!(kx1 > kx0 && ky1 > ky0)) {
            cairo_restore(cr);
            return;
        }
        cairo_rectangle(cr, kx0, ky0, kx1 - kx0, ky1 - ky0);
        cairo_clip(cr);
    }
    cairo_set_source_surface(cr, surface_, left, top);
    // The opaque part's whole device pixels, when the transform keeps rectangles upright.
    double ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    if (opaque && m.xy == 0.0 && m.yx == 0.0) {
        double ax = opaque->x, ay = opaque->y, bx = opaque->right(), by = opaque->bottom();
        cairo_matrix_transform_point(&m, &ax, &ay);
        cairo_matrix_transform_point(&m, &bx, &by);
        // Rounding inward leaves partly covered edge pixels to blending: an opaque span from 10.3
        // to 50.7 is copied from 11 to 50.
        ix0 = std::max(std::ceil(std::min(ax, bx)), left);
        iy0 = std::max(std::ceil(std::min(ay, by)), top);
        ix1 = std::min(std::floor(std::max(ax, bx)), right);
        iy1 = std::min(std::floor(std::max(ay, by)), bottom);
    }
    if (ix1 > ix0 && iy1 > iy0) {
        // Blend the frame around the opaque part, then copy the part itself.
        cairo_rectangle(cr, left, top, right - left, iy0 - top);
        cairo_rectangle(cr, left, iy1, right - left, bottom - iy1);
        cairo_rectangle(cr, left, iy0, ix0 - left, iy1 - iy0);
        cairo_rectangle(cr, ix1, iy0, right - ix1, iy1 - iy0);
        cairo_fill(cr);
        // SOURCE replaces what lies beneath instead of blending, which matches only because the
        // layer is fully opaque here.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, ix0, iy0, ix1 - ix0, iy1 - iy0);
        cairo_fill(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

}  // namespace quorle::pallidor::displays
