/*
 * Turns pointer and keyboard events into hover, press, drag, release and double-click events for a
 * set of point handles. A press on a handle opens a drag, moves then add to its travel instead of
 * updating the hover, and releasing the left button closes it. The caller passes the handles'
 * current positions with each event and acts on what is returned; the drag state passed in carries
 * everything between calls.
 */
#include "pallidor/src/displays/handle_drag.hpp"

#include <cmath>

#include "pallidor/src/displays/plot_conventions.hpp"

namespace quorle::pallidor::displays {

namespace mouse = toolkit::mouse;
namespace keyboard = toolkit::keyboard;
using Kind = HandleEvent::Kind;

std::optional<std::size_t> nearest_handle(std::span<const Point> handles, Point point) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const float d = std::hypot(handles[i].x - point.x, handles[i].y - point.y);
        if (!(d <= kHandleHitPx)) continue;  // also skips NaN
        // The strict comparison gives a tie to the lower index, so coinciding handles resolve the
        // same way each time.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

namespace {

HandleEvent hover(HandleDragState& s, Point at, const Rect& bounds, std::span<const Point> handles) {
    const std::optional<std::size_t> near = nearest_handle(handles, at);
    const bool was = s.hovered;
    const std::size_t was_index = s.hovered_index;
    // A handle near the edge can be within reach of a pointer outside the bounds, so being near is
    // not enough for a hover.
    s.hovered = near.has_value() && bounds.contains(at);
    if (near) s.hovered_index = *near;
    // Reports only real changes: entering, leaving, or passing directly from one handle to
    // another. Moving about on one handle returns an empty event.
    const bool changed = s.hovered != was || (s.hovered && s.hovered_index != was_index);
    return changed ? HandleEvent{Kind::HoverChanged, 0, {}} : HandleEvent{};
}

HandleEvent drag(HandleDragState& s, Point at) {
    const float k = s.modifiers.shift() ? kFineDragFactor : 1.0f;
    // Only the newest step is scaled, so pressing or releasing Shift during a drag does not make
    // the handle jump. After 40 px of travel, 10 px more with Shift adds 10 * kFineDragFactor to
    // the 40.
    s.drag_travel.x += (at.x - s.last_pointer.x) * k;
    s.drag_travel.y += (at.y - s.last_pointer.y) * k;
    s.last_pointer = at;
    return {Kind::Drag, s.dragged, s.drag_point(), s.drag_travel};
}

}  // namespace

HandleEvent handle_drag_event(HandleDragState& s, const toolkit::Event& event, toolkit::Cursor cursor,
                              const Rect& bounds, std::span<const Point> handles, mouse::Click::Clock::time_point now) {
    if (const auto* m = std::get_if<mouse::CursorMoved>(&event)) {
        return s.dragging ? drag(s, m->position) : hover(s, m->position, bounds, handles);
    }
    if (const auto* p = std::get_if<mouse::ButtonPressed>(&event)) {
        if (p->button != mouse::Button::Left || !cursor.available) return {};
        const std::optional<std::size_t> index = nearest_handle(handles, cursor.position);
        if (!index) return {};
        const mouse::Click click =
            mouse::Click::make(cursor.position, mouse::Button::Left, s.last_click ? &*s.last_click : nullptr, now);
        s.last_click = click;
        // The second press of a double click returns before the drag is opened, so it brings no
        // Press event.
        if (click.kind == mouse::Click::Kind::Double) return {Kind::DoubleClick, *index, cursor.position};
        s.dragging = true;
        s.dragged = *index;
        s.last_pointer = cursor.position;
        // The origin is the handle's own position, not the pointer's, so grabbing it 5 px off
        // centre does not shift it.
        s.drag_origin = handles[*index];
        s.drag_travel = {};
        return {Kind::Press, *index, s.drag_origin};
    }
    if (const auto* r = std::get_if<mouse::ButtonReleased>(&event)) {
        // Wherever the pointer is, and whether or not it is known: no drag stays open.
        if (r->button != mouse::Button::Left || !s.dragging) return {};
        s.dragging = false;
        return {Kind::Release, s.dragged, s.drag_point()};
    }
    if (std::holds_alternative<mouse::CursorLeft>(event)) {
        // A drag goes on after the pointer leaves; only a hover ends here.
        if (s.dragging || !s.hovered) return {};
        s.hovered = false;
        return {Kind::HoverChanged, 0, {}};
    }
    // Modifiers are remembered from keyboard events because drag() needs them on pointer moves,
    // where only the position is read.
    if (const auto* c = std::get_if<keyboard::ModifiersChanged>(&event)) {
        s.modifiers = c->modifiers;
    } else if (const auto* k = std::get_if<keyboard::KeyPressed>(&event)) {
        s.modifiers = k->modifiers;
    } else if (const auto* k = std::get_if<keyboard::KeyReleased>(&event)) {
        s.modifiers = k->modifiers;
    }
    return {};
}

void start_drag_from(HandleDragState& s, Point origin) {
    // Moves the origin and leaves the travel alone, so it is meant for right after a press. A
    // non-finite origin is ignored and the handle's position stays in use.
    if (!s.dragging || !std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
    s.drag_origin = origin;
}

void hash_active_handles(toolkit::Hasher& key, const HandleDragState& s, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) key.add(s.is_active(i));
}

mouse::Interaction handle_drag_interaction(const HandleDragState& s) {
    // Dragging is tested first because the hover is not updated during a drag and may still be
    // set.
    if (s.dragging) return mouse::Interaction::Grabbing;
    if (s.hovered) return mouse::Interaction::Grab;
    return mouse::Interaction::None;
}

}  // namespace quorle::pallidor::displays
