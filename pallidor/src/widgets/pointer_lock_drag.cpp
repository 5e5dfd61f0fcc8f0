/*
 * Tracks a pointer drag and reports its movement, with the cursor hidden and held in place where
 * the platform allows it. pointer_lock_begin starts a drag, drag_delta is called once or more per
 * move, and end or the destructor shows a hidden cursor again.
 */
#include "pallidor/src/widgets/pointer_lock_drag.hpp"

#include <utility>

namespace quorle::pallidor::widgets {

// The source becomes idle, so its destructor does not show the cursor while the new owner still
// hides it.
PointerLockDrag::PointerLockDrag(PointerLockDrag&& o) noexcept
    : mode_(std::exchange(o.mode_, DragMode::Idle)),
      anchor_(o.anchor_),
      screen_(o.screen_),
      last_(o.last_),
      platform_(o.platform_) {}

PointerLockDrag& PointerLockDrag::operator=(PointerLockDrag&& o) noexcept {
    if (this != &o) {
        // Ends the target's own drag first, or a cursor it had hidden would stay hidden.
        end();
        mode_ = std::exchange(o.mode_, DragMode::Idle);
        anchor_ = o.anchor_;
        screen_ = o.screen_;
        last_ = o.last_;
        platform_ = o.platform_;
    }
    return *this;
}

PointerLockDrag::~PointerLockDrag() { end(); }

void PointerLockDrag::end() noexcept {
    const bool was_locked = mode_ == DragMode::Locked;
    mode_ = DragMode::Idle;
    if (was_locked && platform_) platform_->show_cursor();
}

PointerLockDrag pointer_lock_begin(Point at, bool lock, toolkit::Platform* platform) {
    PointerLockDrag d;
    d.mode_ = DragMode::Free;
    d.anchor_ = at;
    d.last_ = at;
    d.platform_ = platform;
    if (lock && platform) {
        // Without a screen position there is nowhere to warp back to, so the drag stays free and
        // the cursor visible.
        if (const auto screen = platform->cursor_screen_position()) {
            platform->hide_cursor();
            d.mode_ = DragMode::Locked;
            d.screen_ = *screen;
        }
    }
    return d;
}

Vector drag_delta(PointerLockDrag& d, Point at) {
    if (d.mode_ == DragMode::Locked) {
        const Vector v{at.x - d.anchor_.x, at.y - d.anchor_.y};
        // Warping back makes the next offset from the anchor a fresh step. A move event at the
        // anchor itself gives zero and does not warp again, so warps cannot feed themselves.
        if ((v.x != 0.0f || v.y != 0.0f) && d.platform_) d.platform_->warp_cursor(d.screen_);
        return v;
    }
    const Vector v{at.x - d.last_.x, at.y - d.last_.y};
    d.last_ = at;
    return v;
}

}  // namespace quorle::pallidor::widgets
