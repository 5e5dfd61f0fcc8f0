// An edit a drag has begun and not yet ended. The control's state owns it: ending the drag
// emits End through the shell as usual; a state dropped with the edit still open (the control
// left the tree, the editor window closed, a knob changed kind) has no shell, so its drop
// hands the End straight to the editor through the DroppedEditSink the editor offers among the
// platform's services. Either way the host never keeps a Begin without its End. GUI thread.
#pragma once

#include "pallidor/src/gestures/gesture_shell.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::pallidor::gestures {

// Offered by the editor among its platform's services (toolkit/runtime/services.hpp).
class DroppedEditSink {
public:
    virtual void end_dropped_edit(bridge::params::ParamRef param) = 0;

protected:
    ~DroppedEditSink() = default;
};

// The sink the platform offers, or null when it offers none (tests without an editor, no
// platform).
DroppedEditSink* dropped_edit_sink(toolkit::Platform* platform) noexcept;

class OpenEdit {
public:
    OpenEdit() = default;
    OpenEdit(const OpenEdit&) = delete;
    OpenEdit& operator=(const OpenEdit&) = delete;
    OpenEdit(OpenEdit&& o) noexcept;
    OpenEdit& operator=(OpenEdit&& o) noexcept;
    ~OpenEdit();

    // Emits Begin for `param` (ending an edit still open first).
    void begin(GestureShell& shell, bridge::params::ParamRef param);
    // Emits End when an edit is open; nothing otherwise.
    void end(GestureShell& shell);
    bool is_open() const noexcept { return open_; }
    bridge::params::ParamRef param() const noexcept { return param_; }

private:
    void drop() noexcept;

    bridge::params::ParamRef param_;
    DroppedEditSink* sink_ = nullptr;
    bool open_ = false;
};

}  // namespace quorle::pallidor::gestures
