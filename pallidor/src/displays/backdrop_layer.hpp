// The part of a display's still layer that follows its bounds alone (the panel backdrop with
// its inner shadow, and the grid, labels and rules that never move), kept as a layer of its own
// inside the display's layer: when the display's values move and its layer is recorded again,
// this part is copied from here instead of drawn. Recorded and painted like every LayerCache,
// so the pixels are those of drawing it directly.
//
// GUI thread.
#pragma once

#include <functional>

#include "pallidor/src/displays/curve_cache.hpp"
#include "pallidor/src/displays/layer_cache.hpp"

namespace quorle::pallidor::displays {

struct BackdropLayer {
    CurveCache bounds_key;
    LayerCache layer;

    // Paints the part for `bounds`, recording it through `record` first when the bounds (or the
    // transform) changed since it was recorded. `record` must draw from the bounds alone.
    void draw(toolkit::Renderer& r, const toolkit::Rect& bounds, const std::function<void(toolkit::Renderer&)>& record);
};

}  // namespace quorle::pallidor::displays
