#pragma once
// What the runtime asks of the window that hosts it. The windowing layer implements this; tests
// use a recording fake. Every call happens on the GUI thread.
#include <optional>
#include <string>

#include "toolkit/core/event.hpp"
#include "toolkit/core/key_use.hpp"
#include "toolkit/runtime/services.hpp"

namespace quorle::toolkit {

// A position on the screen in physical pixels, as the operating system reports it.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(ScreenPoint, ScreenPoint) = default;
};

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

    // Hidden-cursor drags. A platform without a pointer of its own keeps these defaults: no
    // screen position, so such drags measure movement between events with the cursor shown.
    virtual std::optional<ScreenPoint> cursor_screen_position() { return std::nullopt; }
    virtual void hide_cursor() {}
    // Not counted: one show undoes any number of hides.
    virtual void show_cursor() {}
    virtual void warp_cursor(ScreenPoint) {}

    // The keys the application acts on now (Runtime tells every change). The window takes the
    // keyboard focus while there are some and gives it back after; other keys stay the host's.
    virtual void use_keys(const KeyUse&) {}

    // What the application lends its widgets beside the window's services.
    Services& services() { return services_; }
    const Services& services() const { return services_; }

private:
    Services services_;
};

}  // namespace quorle::toolkit
