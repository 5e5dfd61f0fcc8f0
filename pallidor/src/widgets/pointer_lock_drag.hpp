// The hidden-cursor drag of knobs, drawbars and sliders. A locked drag hides the cursor at the
// press and puts the pointer back on its press point after every movement, so each event
// reports only the movement since the last one and the drag never runs into a screen edge. A
// free drag (touch, or no readable pointer position) measures movement between events with
// the cursor shown.
//
// Every way out of the locked mode shows the cursor exactly once: the widget's release, its
// disabled path, a new press, and the drop of the state that holds the tracker (the widget
// left the tree or the window closed). GUI thread only; the cursor calls go to the toolkit's
// platform (the windowing layer's hide, show, position and warp).
#pragma once

#include <cstdint>

#include "toolkit/core/geometry.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::pallidor::widgets {

using toolkit::Point;
using toolkit::ScreenPoint;
using toolkit::Vector;

enum class DragMode : std::uint32_t { Free = 0, Locked = 1, Idle = 2 };

class PointerLockDrag {
public:
    PointerLockDrag() = default;
    PointerLockDrag(const PointerLockDrag&) = delete;
    PointerLockDrag& operator=(const PointerLockDrag&) = delete;
    PointerLockDrag(PointerLockDrag&& o) noexcept;
    PointerLockDrag& operator=(PointerLockDrag&& o) noexcept;
    ~PointerLockDrag();

    DragMode mode() const noexcept { return mode_; }
    bool idle() const noexcept { return mode_ == DragMode::Idle; }
    bool locked() const noexcept { return mode_ == DragMode::Locked; }
    Point anchor() const noexcept { return anchor_; }
    ScreenPoint screen() const noexcept { return screen_; }

    // Back to idle, showing the cursor when it was hidden.
    void end() noexcept;

    friend PointerLockDrag pointer_lock_begin(Point at, bool lock, toolkit::Platform* platform);
    friend Vector drag_delta(PointerLockDrag& drag, Point at);

private:
    DragMode mode_ = DragMode::Idle;
    Point anchor_;                           // logical press point
    ScreenPoint screen_;                     // the pointer's screen point at the press (locked only)
    Point last_;                             // the previous event's point (free only)
    toolkit::Platform* platform_ = nullptr;  // outlives the window's widget states
};

// A new drag at `at`. With `lock`, a readable pointer position hides the cursor and locks;
// otherwise (no lock asked, no platform, no position) the drag runs free.
PointerLockDrag pointer_lock_begin(Point at, bool lock, toolkit::Platform* platform);

// The movement since the previous event. Locked: the offset from the anchor, and the pointer
// is put back when it moved. Free and idle: the offset from the last point, which moves on.
Vector drag_delta(PointerLockDrag& drag, Point at);

}  // namespace quorle::pallidor::widgets
