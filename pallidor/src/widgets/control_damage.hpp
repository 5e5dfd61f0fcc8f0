// Damage reports of the editor's controls: a control paints inside its bounds grown by the cull
// margin (labels, borders and glows included), and looks the same for as long as the inputs of
// its drawing, hashed into the key, stay the same. The key also holds the bounds and the
// viewport, so a moved or differently clipped control repaints. GUI thread.
#pragma once

#include "toolkit/core/color.hpp"
#include "toolkit/core/damage.hpp"
#include "toolkit/core/hasher.hpp"
#include "toolkit/core/layout.hpp"

namespace quorle::pallidor::widgets {

inline toolkit::Hasher& hash_colour(toolkit::Hasher& h, const toolkit::Color& c) { return h.all(c.r, c.g, c.b, c.a); }
inline toolkit::Hasher& hash_rect(toolkit::Hasher& h, const toolkit::Rect& r) {
    return h.all(r.x, r.y, r.width, r.height);
}

// Reports the control at `bounds` as one piece keyed by `key` (what its look depends on).
inline void report_control(toolkit::Damage& d, const toolkit::Rect& bounds, const toolkit::Rect& viewport,
                           toolkit::Hasher key) {
    hash_rect(key, bounds);
    hash_rect(key, viewport);
    d.drawn(bounds.expanded(toolkit::kCullMarginPx).intersection(viewport), key.value());
}

}  // namespace quorle::pallidor::widgets
