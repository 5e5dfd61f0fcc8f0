// The hover flag every control keeps: set while the cursor is over its bounds, with a redraw
// when it changes. A move without a cursor position changes nothing.
#pragma once

#include "toolkit/core/event.hpp"
#include "toolkit/core/shell.hpp"

namespace quorle::pallidor::widgets {

template <class M>
void track_hover(bool& hovered, toolkit::Cursor cursor, const toolkit::Rect& bounds, toolkit::Shell<M>& shell) {
    if (!cursor.available) return;
    const bool over = cursor.is_over(bounds);
    if (over == hovered) return;
    hovered = over;
    shell.request_redraw();
}

// The pointing hand over the bounds, else the default arrow.
inline toolkit::mouse::Interaction pointer_over(toolkit::Cursor cursor, const toolkit::Rect& bounds) {
    return cursor.is_over(bounds) ? toolkit::mouse::Interaction::Pointer : toolkit::mouse::Interaction::None;
}

}  // namespace quorle::pallidor::widgets
