/*
 * Turns pointer positions on a track into parameter values within one edit that stays open from
 * drag_start to drag_finish. Each step goes through running_value, which either adds the offset to
 * the pointer's position or, with Shift, adds up small movements in `value`. Switching between the
 * two hands the value over through `offset`.
 */
#include "pallidor/src/widgets/track_drag.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/gestures/set_emitters.hpp"

namespace quorle::pallidor::widgets {

namespace {

// The finite test comes first because clamp would let NaN through; infinities also become 0.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void begin_press(TrackDrag& t, GestureShell& shell, bridge::params::ParamRef ref) {
    t.edit.begin(shell, ref);
    t.dragging = true;
    t.offset = 0.0f;
    t.drag.end();
}

void start_fine(TrackDrag& t, GestureShell& shell, Point at, bool lock, float unmodulated) {
    t.drag = pointer_lock_begin(at, lock, shell.platform());
    // Starting from the unmodulated value keeps modulation from being written into the parameter.
    t.value = unmodulated;
}

// The running value of one movement; false when the drag is not running.
template <class P>
bool running_value(TrackDrag& t, GestureShell& shell, P& p, Point at, float position, bool shift, bool lock,
                   float delta_per_px, bool vertical, float* out) {
    if (!t.dragging) return false;
    if (shift) {
        if (t.drag.idle()) start_fine(t, shell, at, lock, gestures::unmodulated_normalized(p));
        const Vector d = drag_delta(t.drag, at);
        // Clamping the running sum itself means overshoot is not stored: after pushing past an
        // end, moving back takes effect at once.
        t.value = clamp01(t.value + (vertical ? d.y : d.x) * delta_per_px);
        *out = t.value;
    } else {
        fine_drag_end(t, position);
        *out = clamp01(position + t.offset);
    }
    return true;
}

// A 200 px track gives 0.1 / 200 = 0.0005 per pixel, so 100 px move the value by 0.05. A track
// without length gives 0 instead of a division by zero.
float fine_delta_per_px(float track_length) { return track_length > 0.0f ? kFineDragShare / track_length : 0.0f; }

}  // namespace

void fine_drag_end(TrackDrag& t, float position) {
    // Coarse steps call this each time; without the guard a stale `value` would overwrite the
    // offset.
    if (t.drag.idle()) return;
    // With the value at 0.42 and the pointer at 0.60 the offset is -0.18, and the next coarse step
    // gives 0.42 again.
    t.offset = t.value - position;
    t.drag.end();
}

void fine_drag_shift_changed(TrackDrag& t, float position, bool shift) {
    if (!shift) fine_drag_end(t, position);
}

void drag_start_float(TrackDrag& t, GestureShell& shell, gestures::FloatParam& p, Point at, float position, bool shift,
                      bool lock, bool on_handle) {
    begin_press(t, shell, gestures::ref_of(p));
    if (shift) {
        start_fine(t, shell, at, lock, gestures::unmodulated_normalized(p));
        return;
    }
    if (on_handle) {
        t.offset = gestures::unmodulated_normalized(p) - clamp01(position);
        return;
    }
    gestures::set_float_normalized(shell, p, clamp01(position));
}

void drag_start_int(TrackDrag& t, GestureShell& shell, gestures::IntParam& p, Point at, float position, bool shift,
                    bool lock, bool on_handle) {
    begin_press(t, shell, gestures::ref_of(p));
    if (shift) {
        start_fine(t, shell, at, lock, gestures::unmodulated_normalized(p));
        return;
    }
    if (on_handle) {
        t.offset = gestures::unmodulated_normalized(p) - clamp01(position);
        return;
    }
    gestures::set_int_if_changed(shell, p, clamp01(position));
}

void drag_step_float(TrackDrag& t, GestureShell& shell, gestures::FloatParam& p, Point at, float position, bool shift,
                     bool lock, float track_length) {
    float v = 0.0f;
    if (!running_value(t, shell, p, at, position, shift, lock, fine_delta_per_px(track_length), false, &v)) return;
    gestures::set_float_normalized(shell, p, v);
}

void drag_step_int(TrackDrag& t, GestureShell& shell, gestures::IntParam& p, Point at, float position, bool shift,
                   bool lock, float track_length, float direction) {
    float v = 0.0f;
    // Only the sign of `direction` counts, and only for fine movement; coarse following relies on
    // `position` already running the right way.
    const float per_px = fine_delta_per_px(track_length) * (direction < 0.0f ? -1.0f : 1.0f);
    // Fractions gather in t.value, not in the integer parameter, so slow fine movement still
    // reaches the next step.
    if (!running_value(t, shell, p, at, position, shift, lock, per_px, true, &v)) return;
    gestures::set_int_if_changed(shell, p, v);
}

void drag_finish(TrackDrag& t, GestureShell& shell) {
    t.edit.end(shell);
    t.drag.end();
    t.offset = 0.0f;
    t.dragging = false;
}

}  // namespace quorle::pallidor::widgets
