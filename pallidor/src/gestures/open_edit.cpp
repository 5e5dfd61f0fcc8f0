/*
 * Keeps a parameter edit's begin and end paired: `end` reports through the shell, while
 * destruction or move assignment, which have no shell, report through the sink saved at `begin`.
 */
#include "pallidor/src/gestures/open_edit.hpp"

#include <utility>

namespace quorle::pallidor::gestures {

DroppedEditSink* dropped_edit_sink(toolkit::Platform* platform) noexcept {
    return platform ? platform->services().find<DroppedEditSink>() : nullptr;
}

// The source is left closed, so only the new owner ends the edit.
OpenEdit::OpenEdit(OpenEdit&& o) noexcept : param_(o.param_), sink_(o.sink_), open_(std::exchange(o.open_, false)) {}

OpenEdit& OpenEdit::operator=(OpenEdit&& o) noexcept {
    if (this != &o) {
        drop();
        param_ = o.param_;
        sink_ = o.sink_;
        open_ = std::exchange(o.open_, false);
    }
    return *this;
}

OpenEdit::~OpenEdit() { drop(); }

void OpenEdit::begin(GestureShell& shell, bridge::params::ParamRef param) {
    // An edit still open is ended first, before `param_` is overwritten.
    end(shell);
    emit_begin(shell, param);
    param_ = param;
    sink_ = dropped_edit_sink(shell.platform());
    open_ = true;
}

void OpenEdit::end(GestureShell& shell) {
    if (!open_) return;
    open_ = false;
    emit_end(shell, param_);
}

void OpenEdit::drop() noexcept {
    if (!open_) return;
    open_ = false;
    if (sink_) sink_->end_dropped_edit(param_);
}

}  // namespace quorle::pallidor::gestures
