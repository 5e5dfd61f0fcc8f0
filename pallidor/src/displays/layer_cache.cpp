#include "pallidor/src/displays/layer_cache.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::pallidor::displays {

LayerCache::~LayerCache() {
    if (surface_) cairo_surface_destroy(surface_);
}

void LayerCache::draw(toolkit::Renderer& r, const toolkit::Rect& area, bool stale,
                      const std::function<void(toolkit::Renderer&)>& record) {
    cairo_t* cr = r.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double xs[] = {area.x, area.right(), area.x, area.right()};
    double ys[] = {area.y, area.y, area.bottom(), area.bottom()};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    const double left = std::floor(*std::min_element(xs, xs + 4)), top = std::floor(*std::min_element(ys, ys + 4));
    const double right = std::ceil(*std::max_element(xs, xs + 4)), bottom = std::ceil(*std::max_element(ys, ys + 4));
    if (!(right > left && bottom > top) || right - left > 16384 || bottom - top > 16384) {
        record(r);  // nothing sensible to keep: draw directly
        return;
    }
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    const std::array<double, 6> transform{m.xx, m.yx, m.xy, m.yy, m.x0 - left, m.y0 - top};
    if (stale || !surface_ || w != width_ || h != height_ || transform != transform_) {
        if (!surface_ || w != width_ || h != height_) {
            if (surface_) cairo_surface_destroy(surface_);
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            width_ = w;
            height_ = h;
        }
        cairo_t* ic = cairo_create(surface_);
        cairo_set_operator(ic, CAIRO_OPERATOR_CLEAR);
        cairo_paint(ic);
        cairo_set_operator(ic, CAIRO_OPERATOR_OVER);
        cairo_matrix_t im;
        cairo_matrix_init(&im, transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
        cairo_set_matrix(ic, &im);
        {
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
    cairo_set_source_surface(cr, surface_, left, top);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace quorle::pallidor::displays
