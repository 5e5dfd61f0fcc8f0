// The input handling the drawbar and the slider share: hover, a press that jumps (or, on the
// handle, keeps its offset) or resets, the drag with its fine mode, and the release. Events
// without a cursor position move nothing; a release (also the one that stands for a lost
// pointer capture) always ends the drag. GUI thread.
#pragma once

#include <functional>
#include <optional>

#include "pallidor/src/widgets/track_drag.hpp"
#include "toolkit/core/event.hpp"
#include "toolkit/core/geometry.hpp"

namespace quorle::pallidor::widgets {

// The state of both widgets (two distinct types wrap it so their tags differ).
struct TrackState {
    TrackDrag track;
    std::optional<toolkit::mouse::Click> last_click;
    toolkit::keyboard::Modifiers modifiers;
    bool hovered = false;
};

// What one widget does with the shared handling.
struct TrackActions {
    // The pointer's place along the track (0..1) for a point.
    std::function<float(toolkit::Point)> position;
    // Whether a point lies on the handle as drawn.
    std::function<bool(toolkit::Point)> on_handle;
    std::function<void(GestureShell&, TrackDrag&, toolkit::Point, float, bool shift, bool on_handle)> start;
    std::function<void(GestureShell&, TrackDrag&, toolkit::Point, float, bool shift)> step;
    std::function<void(GestureShell&)> reset;
};

// Handles one event for an enabled widget over `bounds`.
void track_update(TrackState& s, const toolkit::Event& event, const toolkit::Rect& bounds, toolkit::Cursor cursor,
                  GestureShell& shell, const TrackActions& actions);

// A disabled widget's handling: a running drag ends, the hover clears.
void track_disabled(TrackState& s, GestureShell& shell);

// Hidden while the fine drag holds the cursor, the pointing hand over the widget or while
// dragging, else the default.
toolkit::mouse::Interaction track_interaction(const TrackState& s, const toolkit::Rect& bounds, toolkit::Cursor cursor);

}  // namespace quorle::pallidor::widgets
