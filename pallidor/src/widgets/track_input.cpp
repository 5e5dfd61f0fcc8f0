/*
 * Takes one event at a time and turns it into hover, drag or reset, leaving what is specific to a
 * widget to the callbacks in TrackActions. Mouse handling reads the modifiers stored by the last
 * ModifiersChanged, so those events must be passed in too. A left press starts a drag or resets,
 * movements step it, and the release finishes it.
 */
#include "pallidor/src/widgets/track_input.hpp"

#include <variant>

#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/widgets/hover.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;

void track_update(TrackState& s, const tk::Event& event, const tk::Rect& bounds, tk::Cursor cursor, GestureShell& shell,
                  const TrackActions& actions) {
    const bool shift = s.modifiers.shift();
    if (const auto* m = std::get_if<tk::keyboard::ModifiersChanged>(&event)) {
        s.modifiers = m->modifiers;
        // Without a cursor the fine value stands in for the position, which makes the new offset
        // 0.
        const float position = cursor.available ? actions.position(cursor.position) : s.track.value;
        fine_drag_shift_changed(s.track, position, s.modifiers.shift());
        return;
    }
    if (std::holds_alternative<tk::mouse::CursorMoved>(event)) {
        if (!cursor.available) return;  // no position: nothing to follow
        track_hover(s.hovered, cursor, bounds, shell);
        if (!s.track.dragging) return;
        actions.step(shell, s.track, cursor.position, actions.position(cursor.position), shift);
        shell.request_redraw();
        shell.capture_event();
        return;
    }
    if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
        if (p->button != tk::mouse::Button::Left || !cursor.is_over(bounds)) return;
        const tk::mouse::Click click =
            tk::mouse::Click::make(cursor.position, p->button, s.last_click ? &*s.last_click : nullptr);
        // Stored for resets as well, since the next press is compared with it to detect a double
        // click.
        s.last_click = click;
        if (s.modifiers.control() || click.kind == tk::mouse::Click::Kind::Double) {
            // A reset is a whole edit of its own; a drag still open (a press whose release
            // never came) ends first.
            if (s.track.dragging) drag_finish(s.track, shell);
            actions.reset(shell);
        } else {
            // on_handle may be left empty; the other callbacks are called unchecked and must be
            // set.
            const bool on_handle = actions.on_handle && actions.on_handle(cursor.position);
            actions.start(shell, s.track, cursor.position, actions.position(cursor.position), shift, on_handle);
        }
        shell.request_redraw();
        shell.capture_event();
        return;
    }
    if (const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event)) {
        if (r->button != tk::mouse::Button::Left || !s.track.dragging) return;
        drag_finish(s.track, shell);
        // The pointer may be off the widget by now, so hover is worked out afresh.
        s.hovered = cursor.is_over(bounds);
        shell.request_redraw();
        shell.capture_event();
    }
}

void track_disabled(TrackState& s, GestureShell& shell) {
    // Ending the drag here closes its open edit even though no release was handled.
    if (s.track.dragging) drag_finish(s.track, shell);
    if (s.hovered) {
        s.hovered = false;
        shell.request_redraw();
    }
}

tk::mouse::Interaction track_interaction(const TrackState& s, const tk::Rect& bounds, tk::Cursor cursor) {
    // Must be tested first: a locked drag is also `dragging` and would otherwise show the hand.
    if (s.track.drag.locked()) return tk::mouse::Interaction::Hidden;
    if (s.track.dragging || cursor.is_over(bounds)) return tk::mouse::Interaction::Pointer;
    return tk::mouse::Interaction::None;
}

}  // namespace quorle::pallidor::widgets
