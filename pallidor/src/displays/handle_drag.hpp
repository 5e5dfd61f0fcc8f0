// The handle machinery of the draggable displays (filter, EQ, delay, rotary, reverb): which
// handle the pointer is near, and how pointer events become press, drag, release, double-click
// and hover results. Each display maps the results onto its parameters.
//
// A drag moves the handle by the pointer's travel since the press: the dragged point starts on
// the handle itself (or where its parameters put it before modulation), never on the pointer's
// pixel, so the press's offset from the handle is kept and a click without motion moves
// nothing. A drag always ends: a left-button release ends it wherever the pointer is, also when
// the toolkit no longer knows the position (released outside the window, or the window lost the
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
    // While dragging: the pointer at the last event; where the dragged point started (the
    // handle at the press); how far it has moved since, following the pointer's movement one
    // to one, or by a tenth while Shift is held. A pointer back at its press spot gives no
    // travel at all.
    Point last_pointer;
    Point drag_origin;
    Point drag_travel;

    Point drag_point() const { return {drag_origin.x + drag_travel.x, drag_origin.y + drag_travel.y}; }

    // The handle drawn active: the dragged one, or the hovered one while nothing is dragged.
    bool is_active(std::size_t index) const { return dragging ? dragged == index : hovered && hovered_index == index; }
};

struct HandleEvent {
    enum class Kind { None, Press, DoubleClick, Drag, Release, HoverChanged };
    Kind kind = Kind::None;
    std::size_t index = 0;
    Point position;  // Press, Drag: where the dragged point is
    Point travel;    // Drag: how far the dragged point is from where it started

    bool is(Kind k) const { return kind == k; }
    // Whether the drag has moved the point along x (or y) since the press.
    bool moved_x() const { return travel.x != 0.0f; }
    bool moved_y() const { return travel.y != 0.0f; }
    bool moved() const { return moved_x() || moved_y(); }
};

// The first handle within 10 px of the point, replaced only by a strictly nearer later one.
std::optional<std::size_t> nearest_handle(std::span<const Point> handles, Point point);

// Classifies one event for a display with these handle positions, updating the state. Presses
// are not limited to the bounds (a handle drawn at the edge can be taken from outside); hover
// is. `now` feeds the double-click tracker.
HandleEvent handle_drag_event(HandleDragState& state, const toolkit::Event& event, toolkit::Cursor cursor,
                              const Rect& bounds, std::span<const Point> handles,
                              toolkit::mouse::Click::Clock::time_point now = toolkit::mouse::Click::Clock::now());

// Starts the running drag from `origin` instead of the handle as drawn: a display whose handle
// shows a modulated value starts from where the unmodulated parameters put it, so the drag
// moves what it writes by the pointer's travel. Call it on the Press.
void start_drag_from(HandleDragState& state, Point origin);

// Mixes into a display's look key which of its first `count` handles are drawn active.
void hash_active_handles(toolkit::Hasher& key, const HandleDragState& state, std::size_t count);

// The pointer shape over a draggable display: grabbing while dragging, grab while hovering.
toolkit::mouse::Interaction handle_drag_interaction(const HandleDragState& state);

}  // namespace quorle::pallidor::displays
