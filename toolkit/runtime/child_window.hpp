#pragma once
// An application's window inside a host's window: a child window of the windowing layer, whose
// events reach the client as toolkit events and whose frames the client draws, and which serves
// the runtime as its Platform (cursor, clipboard, pointer capture, redraws). The windowing
// layer stays behind this file: an editor sees only the toolkit.
//
// Host's GUI thread only, like the window: the host drives it through on_timer (about every
// 15 ms) and on_fd (when fd() is readable); every client call happens inside those.
//
//   struct Client : WindowClient { ... };   // feeds a Runtime
//   auto window = ChildWindow::open(parent, {900, 580}, 1.0, client);
//   Runtime<App> runtime(*window, ...);
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/event.hpp"
#include "toolkit/render/repaint.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::windowing {
class Window;
}

namespace quorle::toolkit {

// What the window asks of the application inside it. Positions and sizes are physical pixels,
// as the runtime takes them.
class WindowClient {
public:
    virtual void on_event(const Event& event) = 0;
    // UTF-8 text dropped onto the window (a file's contents, or dragged text).
    virtual void on_text_dropped(std::string text) = 0;
    // Once per frame timer tick, before any drawing.
    virtual void on_frame() = 0;
    // Paint all of `cr`, `width` x `height` pixels at `scale`.
    virtual void on_draw(cairo_t* cr, int width, int height, float scale) = 0;
    // Repaint what changed since the last frame, which `cr` still holds; return the rectangles
    // repainted (none: nothing changed).
    virtual std::vector<PixelRect> on_draw_changes(cairo_t* cr, int width, int height, float scale) = 0;

protected:
    ~WindowClient() = default;
};

// A window's logical size (before the content scale), in whole pixels.
struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ChildWindow final : public Platform {
public:
    // A visible child of `parent` (an X11 window id, an HWND on Windows); null, with the reason
    // in `error`, when the parent does not exist or the window cannot be made.
    static std::unique_ptr<ChildWindow> open(std::uintptr_t parent, WindowSize size, double scale, WindowClient& client,
                                             std::string* error = nullptr);
    // Shows a cursor still hidden and closes the window (which releases the pointer: the client
    // may receive capture-lost releases).
    ~ChildWindow() override;
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    // ---- host run loop ----
    int fd() const;  // -1 when there is none
    void on_fd();
    void on_timer();

    // ---- geometry ----
    void set_size(WindowSize size);
    // Keeps the logical size; refused (kept) outside the windowing layer's range.
    void set_scale(double scale);
    double scale() const;
    void set_visible(bool visible);

    // ---- Platform ----
    void set_cursor(mouse::Interaction shape) override;
    ClipboardText read_clipboard() override;
    std::string write_clipboard(const std::string& text) override;
    void capture_pointer(bool captured) override;
    void request_redraw() override;
    std::optional<ScreenPoint> cursor_screen_position() override;
    void hide_cursor() override;
    void show_cursor() override;
    void warp_cursor(ScreenPoint to) override;
    void use_keys(const KeyUse& keys) override;

private:
    class Events;  // the window's handler: turns its events into the client's

    explicit ChildWindow(WindowClient& client);

    std::unique_ptr<Events> events_;
    std::unique_ptr<windowing::Window> window_;
    bool cursor_hidden_ = false;
};

}  // namespace quorle::toolkit
