/*
 * Passes the cached layer the caller's recording function and whether the bounds key is stale, so
 * an unchanged backdrop isn't recorded again.
 */
#include "pallidor/src/displays/backdrop_layer.hpp"

#include "pallidor/src/displays/draw_primitives.hpp"

namespace quorle::pallidor::displays {

void BackdropLayer::draw(toolkit::Renderer& r, const toolkit::Rect& bounds,
                         const std::function<void(toolkit::Renderer&)>& record) {
    layer.draw(r, bounds.expanded(2), bounds_key.stale(curve_key(bounds)), record, backdrop_interior(bounds));
}

}  // namespace quorle::pallidor::displays
