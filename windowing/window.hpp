// A child window inside a host's window: events in, cairo drawing out, plus the pointer,
// cursor and clipboard services an editor needs. The X11 implementation is x11_window.cpp;
// a Win32 one sits beside it with the same interface.
//
// Threads: every call, and every handler callback, happens on the host's GUI thread. The
// window starts no thread and never blocks longer than the clipboard's bounded wait: the host
// drives it through `on_timer` (about every 15 ms) and `on_fd` (when `fd()` is readable).
//
// Drawing is double-buffered: the handler draws into an offscreen image the size of the
// window in physical pixels, which is then copied to the screen in one step. Exposes repaint
// from that image without calling the handler. While the image keeps its size the handler may
// repaint only what changed (on_draw_changes), and only those rectangles are copied.
//
//   struct MyView : WindowHandler { ... };
//   MyView view;
//   std::string error;
//   auto window = Window::open_child(parent_xid, {.size = {900, 580}, .scale = 1.0}, view, &error);
//   // host loop: window->on_fd() when readable, window->on_timer() every 15 ms
//   window->request_redraw();   // draw on the next timer tick
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windowing/cursor.hpp"
#include "windowing/events.hpp"
#include "windowing/key_use.hpp"

namespace quorle::windowing {

class Window;

// A rectangle of physical pixels in the window.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Implemented by the editor. Callbacks run inside the window's on_timer/on_fd calls.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual void on_event(Window& window, const Event& event) = 0;
    // Once per timer tick, after the pending events and before any drawing.
    virtual void on_frame(Window& window) {}
    // Paint the whole window. `cr` targets the back buffer, `width` x `height` physical
    // pixels, not yet scaled: multiply logical coordinates by `scale` (or cairo_scale).
    virtual void on_draw(Window& window, cairo_t* cr, int width, int height, double scale) = 0;
    // Repaint what changed since the last frame drawn into the back buffer, which `cr` targets
    // and which still holds that frame; return the rectangles repainted (none: nothing changed).
    // Called instead of on_draw while the back buffer keeps its size. The default paints the
    // whole window.
    virtual std::vector<PixelRect> on_draw_changes(Window& window, cairo_t* cr, int width, int height, double scale) {
        on_draw(window, cr, width, height, scale);
        return {{0, 0, width, height}};
    }
};

struct WindowOptions {
    Size size{900, 580};  // logical pixels
    double scale = 1.0;   // content scale: physical pixels per logical pixel
};

// A clipboard text or the facility's error description ("timed out", ...). Callers add their
// own context ("clipboard read failed: " + error).
struct ClipboardResult {
    std::optional<std::string> text;
    std::string error;
    bool ok() const { return text.has_value(); }
};

// The longest side of a window in physical pixels, whatever size and scale it is given: a
// guard for the back buffer (the editor's own bounds are tighter).
inline constexpr int kMaxPhysicalSide = 16384;

// How long a clipboard read waits for the owner's answer before giving up.
inline constexpr int kClipboardTimeoutMs = 1000;

class Window {
public:
    // A new, visible child of `parent` (an X11 window id; an HWND on Windows). Null with the
    // reason in `error` when the display cannot be opened or the parent does not exist.
    static std::unique_ptr<Window> open_child(std::uintptr_t parent, const WindowOptions& options,
                                              WindowHandler& handler, std::string* error = nullptr);

    // Closing releases the pointer, shows a hidden cursor and gives up the clipboard. The
    // handler receives a capture-lost release for each button still held.
    virtual ~Window() = default;

    virtual std::uintptr_t native_handle() const = 0;

    // ---- host run loop ----
    // The connection's file descriptor (-1 if none); call on_fd when it is readable.
    virtual int fd() const = 0;
    // Handles every pending event.
    virtual void on_fd() = 0;
    // Handles pending events, calls on_frame, then draws if a redraw was requested.
    virtual void on_timer() = 0;

    // ---- geometry ----
    virtual Size size() const = 0;  // logical
    virtual void set_size(Size size) = 0;
    virtual double scale() const = 0;
    // Keeps the logical size; the window's physical size follows the scale.
    virtual void set_scale(double scale) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void request_redraw() = 0;
    virtual bool redraw_requested() const = 0;

    // ---- input ----
    virtual bool has_focus() const = 0;
    // The keys the editor acts on now. The window takes the keyboard focus when there come to be
    // some (and on a button press while there are) and gives it back to where it came from
    // when there are none; while it has the focus, keys it does not use still go to the host.
    // A window starts with none: the host keeps the keyboard.
    virtual void set_key_use(const KeyUse& use) = 0;
    virtual const KeyUse& key_use() const = 0;
    // Takes the keyboard focus.
    virtual void take_focus() = 0;
    // Routes all pointer events to this window until released. A held button captures the
    // pointer on its own; this is for drags that must outlive the button.
    virtual void capture_pointer() = 0;
    virtual void release_pointer() = 0;
    virtual Modifiers modifiers() const = 0;

    // ---- cursor ----
    virtual void set_cursor(CursorIcon shape) = 0;
    // Not counted: one show undoes any number of hides.
    virtual void hide_cursor() = 0;
    virtual void show_cursor() = 0;
    virtual bool cursor_hidden() const = 0;
    // The pointer in screen coordinates; none when it is on another screen.
    virtual std::optional<ScreenPoint> cursor_screen_position() const = 0;
    virtual void warp_cursor(ScreenPoint to) = 0;

    // ---- clipboard (UTF-8 text) ----
    virtual ClipboardResult write_clipboard(std::string text) = 0;
    // Waits at most kClipboardTimeoutMs for another program's answer.
    virtual ClipboardResult read_clipboard() = 0;
};

}  // namespace quorle::windowing
