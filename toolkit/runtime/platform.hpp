#pragma once
// What the runtime asks of the window that hosts it. The windowing layer implements this; tests
// use a recording fake. Every call happens on the GUI thread.
#include <optional>
#include <string>

#include "toolkit/core/event.hpp"

namespace quorle::toolkit {

// A clipboard read: the text, or why there is none.
struct ClipboardText {
    std::optional<std::string> text;
    std::string error;  // set when text is absent
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual void set_cursor(mouse::Interaction shape) = 0;
    // Reads may fail (no owner, an owner that does not answer in time).
    virtual ClipboardText read_clipboard() = 0;
    // Empty on success, else the failure's text.
    virtual std::string write_clipboard(const std::string& text) = 0;
    // Keep receiving pointer events outside the window while a button is held.
    virtual void capture_pointer(bool captured) = 0;
    // Ask for draw() soon (the windowing layer coalesces requests into its frame timer).
    virtual void request_redraw() = 0;
};

}  // namespace quorle::toolkit
