// The X11 window: its own Display connection, a child of the host's window, drawn through a
// cairo image (back buffer) put into the window with XPutImage (through a cairo xlib surface
// only on a visual whose pixels differ from the image's). Clipboard handling is in
// x11_clipboard.cpp.
//
// Index: construction and teardown; run loop (pump, dispatch); pointer and keys; drawing;
// cursor; clipboard (other file).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windowing/window.hpp"
#include "windowing/window_core.hpp"

namespace quorle::windowing {

class X11Window final : public Window {
public:
    static std::unique_ptr<X11Window> open(std::uintptr_t parent, const WindowOptions& options, WindowHandler& handler,
                                           std::string* error);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    std::uintptr_t native_handle() const override { return window_; }
    int fd() const override { return ConnectionNumber(display_); }
    void on_fd() override;
    void on_timer() override;

    Size size() const override { return core_.size(); }
    void set_size(Size size) override;
    double scale() const override { return core_.scale(); }
    void set_scale(double scale) override;
    void set_visible(bool visible) override;
    void request_redraw() override { core_.request_redraw(); }
    bool redraw_requested() const override { return core_.redraw_requested(); }

    bool has_focus() const override { return focused_; }
    void set_key_use(const KeyUse& use) override;
    const KeyUse& key_use() const override { return key_use_; }
    void take_focus() override;
    void capture_pointer() override;
    void release_pointer() override;
    Modifiers modifiers() const override { return modifiers_; }

    void set_cursor(CursorIcon shape) override;
    void hide_cursor() override;
    void show_cursor() override;
    bool cursor_hidden() const override { return cursor_hidden_; }
    std::optional<ScreenPoint> cursor_screen_position() const override;
    void warp_cursor(ScreenPoint to) override;

    ClipboardResult write_clipboard(std::string text) override;
    ClipboardResult read_clipboard() override;

private:
    struct Atoms {
        Atom clipboard, utf8_string, targets, incr, text, string, property, wm_protocols;
    };
    using Clock = std::chrono::steady_clock;

    X11Window(Display* display, WindowHandler& handler, const WindowOptions& options);
    // Open windows of this process (GUI thread): a clipboard read whose owner is one of them
    // is answered directly, since that owner cannot answer while we wait on the same thread.
    static std::vector<X11Window*>& instances();
    bool create(::Window parent, std::string* error);

    // ---- run loop ----
    void pump();
    void dispatch(XEvent& event);
    void emit(const Event& event);
    void report_size();

    // ---- pointer and keys ----
    void note_modifiers(Modifiers m);
    void on_button(const XButtonEvent& e, bool pressed);
    void on_key(XKeyEvent& e, bool pressed);
    // Gives the keyboard focus back to the window that had it before ours took it (the host's),
    // if we still hold it.
    void give_back_focus();
    // The window keys we do not use go to: the focus we took over, else the host's window.
    ::Window host_focus() const;
    void forward_key(const XKeyEvent& e);
    // Every held button is released with capture_lost set.
    void lose_capture();
    // Releases, with capture_lost set, held buttons the server no longer sees held.
    void check_held_buttons();

    // ---- drawing ----
    // Resizes the window to the core's physical size, noting the request.
    void resize_window();
    // Whether a reported window size is the outcome of our own resize request; forgets it.
    bool is_own_resize(PixelSize size);
    void draw();
    // Copies the given rectangles of the back buffer to the window.
    void blit(const std::vector<PixelRect>& rects);
    void drop_surfaces();

    // ---- clipboard ----
    void on_selection_request(const XSelectionRequestEvent& e);
    // Waits for an event that `match` accepts, until `deadline`; false on time-out.
    bool wait_event(XEvent& out, Clock::time_point deadline, const std::function<bool(const XEvent&)>& match);
    ClipboardResult read_foreign(Clock::time_point deadline);

    Display* display_;
    WindowHandler& handler_;
    ::Window window_ = 0;
    ::Window parent_ = 0;
    ::Window root_ = 0;
    Visual* visual_ = nullptr;
    Atoms atoms_{};
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    bool has_xfixes_ = false;

    WindowCore core_;
    std::deque<PixelSize> own_resizes_;  // asked of the server, not yet reported back
    bool lost_ = false;                  // the window was destroyed under us (the host's window went away)

    int depth_ = 0;
    // Whether blit puts the back buffer's pixels as they are (XPutImage); otherwise cairo
    // converts them through front_.
    bool direct_pixels_ = false;
    GC gc_ = nullptr;

    cairo_surface_t* front_ = nullptr;  // the window, only without direct pixels

    bool focused_ = false;
    KeyUse key_use_;               // while empty, key events are not even selected
    ::Window prior_focus_ = None;  // the focus our last take_focus took over (None or PointerRoot too)
    Modifiers modifiers_;
    unsigned held_buttons_ = 0;  // bit per MouseButton
    Point last_position_;
    Time last_time_ = CurrentTime;
    bool explicit_capture_ = false;
    bool cursor_hidden_ = false;
    Cursor blank_cursor_ = 0;
    Cursor cursor_ = 0;
    CursorIcon shape_ = CursorIcon::Default;

    std::optional<std::string> clipboard_;  // our text while we own the CLIPBOARD selection
};

}  // namespace quorle::windowing
