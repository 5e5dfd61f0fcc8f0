// The handle machinery of the draggable displays (filter, EQ, delay, rotary, reverb): which
// handle the pointer is near, and how pointer events become press, drag, release, double-click
// and hover results. Each display maps the results onto its parameters.
//
// A drag always ends: a left-button release ends it wherever the pointer is, also when the
// toolkit no longer knows the position (released outside the window, or the window lost the
// pointer, which the windowing layer reports as a release). Shift moves the dragged point by a
// tenth of the pointer's movement; letting go of Shift continues from there without a jump.
//
// GUI thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "toolkit/core/event.hpp"
#include "toolkit/core/geometry.hpp"
#include "toolkit/core/hasher.hpp"

namespace quorle::pallidor::displays {

using toolkit::Point;
using toolkit::Rect;

inline constexpr float kFineDragFactor = 0.1f;

// The common part of a draggable display's widget state.
struct HandleDragState {
    bool dragging = false;
    std::size_t dragged = 0;
    bool hovered = false;
    std::size_t hovered_index = 0;
    std::optional<toolkit::mouse::Click> last_click;
    toolkit::keyboard::Modifiers modifiers;
    // While dragging: the pointer at the last event, and the dragged point, which follows it
    // one to one, or by a tenth while Shift is held.
    Point last_pointer;
    Point drag_point;

    // The handle drawn active: the dragged one, or the hovered one while nothing is dragged.
    bool is_active(std::size_t index) const { return dragging ? dragged == index : hovered && hovered_index == index; }
};

struct HandleEvent {
    enum class Kind { None, Press, DoubleClick, Drag, Release, HoverChanged };
    Kind kind = Kind::None;
    std::size_t index = 0;
    Point position;  // Drag: where the dragged point is

    bool is(Kind k) const { return kind == k; }
};

// The first handle within 10 px of the point, replaced only by a strictly nearer later one.
std::optional<std::size_t> nearest_handle(std::span<const Point> handles, Point point);

// Classifies one event for a display with these handle positions, updating the state. Presses
// are not limited to the bounds (a handle drawn at the edge can be taken from outside); hover
// is. `now` feeds the double-click tracker.
HandleEvent handle_drag_event(HandleDragState& state, const toolkit::Event& event, toolkit::Cursor cursor,
                              const Rect& bounds, std::span<const Point> handles,
                              toolkit::mouse::Click::Clock::time_point now = toolkit::mouse::Click::Clock::now());

// Mixes into a display's look key which of its first `count` handles are drawn active.
void hash_active_handles(toolkit::Hasher& key, const HandleDragState& state, std::size_t count);

// The pointer shape over a draggable display: grabbing while dragging, grab while hovering.
toolkit::mouse::Interaction handle_drag_interaction(const HandleDragState& state);

}  // namespace quorle::pallidor::displays
