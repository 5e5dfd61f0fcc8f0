// The drag model the drawbar and the slider share. A press on the track jumps the value to the
// pointer; a press on the handle (the drawbar's cap, the slider's disc) keeps the press's offset
// from it, so a click there changes nothing. The drag then follows the pointer along the
// track; with Shift held the drag turns fine: the cursor is hidden and held at its press
// point, and the value moves by a tenth of the pointer's movement relative to the track.
// Letting go of Shift keeps the value where the fine drag left it (`offset` absorbs the
// difference) and coarse following resumes from there.
//
// `position` is the pointer's place along the track as 0..1 (the widget computes it); the
// track length is the track's extent in pixels; `direction` (+1 or -1) tells which way a
// vertical drag raises the value. GUI thread.
#pragma once

#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/widgets/pointer_lock_drag.hpp"

namespace quorle::pallidor::widgets {

using gestures::GestureShell;

// Fine share of the pointer's movement relative to the track.
inline constexpr float kFineDragShare = 0.1f;

struct TrackDrag {
    PointerLockDrag drag;  // the fine (Shift) mode only
    float value = 0.0f;    // the running normalized value of a fine drag
    float offset = 0.0f;   // added to the pointer's position in coarse mode
    bool dragging = false;
    gestures::OpenEdit edit;  // the press's Begin, ended at the release or at the state's drop
};

// Ends a fine drag (no-op when none runs): the offset keeps the value where it was.
void fine_drag_end(TrackDrag& t, float position);
// Letting go of Shift ends a fine drag; pressing it changes nothing until the next movement.
void fine_drag_shift_changed(TrackDrag& t, float position, bool shift);

// The press: Begin, then with Shift a fine drag from the unmodulated value; else, on the handle
// (`on_handle`), a drag that keeps the pointer's offset from the value; else a jump to the
// pointer.
void drag_start_float(TrackDrag& t, GestureShell& shell, gestures::FloatParam& p, Point at, float position, bool shift,
                      bool lock, bool on_handle = false);
void drag_start_int(TrackDrag& t, GestureShell& shell, gestures::IntParam& p, Point at, float position, bool shift,
                    bool lock, bool on_handle = false);

// One movement while pressed (nothing unless `dragging`).
void drag_step_float(TrackDrag& t, GestureShell& shell, gestures::FloatParam& p, Point at, float position, bool shift,
                     bool lock, float track_length);
void drag_step_int(TrackDrag& t, GestureShell& shell, gestures::IntParam& p, Point at, float position, bool shift,
                   bool lock, float track_length, float direction);

// The release (or an end forced by a disabled widget): End, the cursor shown again, idle.
void drag_finish(TrackDrag& t, GestureShell& shell);

}  // namespace quorle::pallidor::widgets
