// The Win32 window: a WS_CHILD of the host's HWND, drawn through a cairo image (back buffer)
// copied to the window as a 32-bit top-down DIB. Unlike the X11 window it drives itself: a
// window timer (WM_TIMER every kFrameMs) runs what on_timer runs, so a host that only pumps
// its messages gets frames; on_timer from the host does the same work and fd() is -1.
// Clipboard handling is in win32_clipboard.cpp; the keyboard hook that keeps the keys the editor
// uses from the host while the window has the focus is win32_keyboard_hook.cpp.
//
// Messages are turned into events as they arrive; an event raised while the handler runs (a
// focus or capture change caused by its own call) waits until the handler returns.
//
// Index: construction and teardown; messages; pointer and keys; drawing; cursor; clipboard
// (other file).
#pragma once

#include <windows.h>

#include <cairo.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "windowing/window.hpp"
#include "windowing/window_core.hpp"

namespace quorle::windowing {

class Win32DropTarget;

class Win32Window final : public Window {
public:
    // The frame period, as hosts drive their editors (bridge::core::kEditorFrameMs).
    static constexpr UINT kFrameMs = 15;

    static std::unique_ptr<Win32Window> open(std::uintptr_t parent, const WindowOptions& options,
                                             WindowHandler& handler, std::string* error);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    std::uintptr_t native_handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
    int fd() const override { return -1; }
    void on_fd() override {}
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
    Win32Window(WindowHandler& handler, const WindowOptions& options);
    bool create(HWND parent, std::string* error);
    void register_drop_target();
    void revoke_drop_target();
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    // ---- events ----
    // Queues an event and, unless the handler is running already, delivers the queue.
    void emit(Event event);
    void deliver();
    void tick();
    void report_size();

    // ---- pointer and keys ----
    void note_modifiers(Modifiers m);
    void on_button(MouseButton button, bool pressed, WPARAM wparam, LPARAM lparam);
    void on_move(WPARAM wparam, LPARAM lparam);
    void on_wheel(bool horizontal, WPARAM wparam, LPARAM lparam);
    void on_key(WPARAM vk, bool pressed);
    void on_char(wchar_t unit);
    // Whether the editor uses this key now (see key_use.hpp).
    bool uses(WPARAM vk) const;
    // Where the keys we do not use go: the focus our last take_focus took over while it is still
    // a window that takes keys, else our parent (the host's).
    HWND host_focus() const;
    // Gives the keyboard focus back to host_focus() if we still hold it.
    void give_back_focus();
    // Every held button is released with capture_lost set.
    void lose_capture();
    // Sends CursorLeft when the pointer, no longer held by us, is elsewhere.
    void end_hover_if_outside();
    // The pointer is over the window, or captured by it.
    bool pointer_over() const;

    // ---- drawing ----
    // Gives the window the core's physical size.
    void resize_to_size();
    void draw();
    // Copies the given rectangles of the back buffer to the window.
    void blit(HDC dc, const std::vector<PixelRect>& rects);
    void blit(const std::vector<PixelRect>& rects);

    WindowHandler& handler_;
    HWND hwnd_ = nullptr;                     // null once the window is gone (ours, or the host's with it)
    bool ole_ = false;                        // OleInitialize succeeded: balanced on close
    Win32DropTarget* drop_target_ = nullptr;  // registered with the window, one reference
    bool holds_class_ = false;                // counted as a user of the window class
    bool timer_ = false;

    WindowCore core_;

    std::deque<Event> pending_;
    int in_handler_ = 0;  // depth of handler calls on the stack

    bool focused_ = false;
    KeyUse key_use_;              // read by the keyboard hook while we have the focus
    HWND prior_focus_ = nullptr;  // the focus our last take_focus took over
    Modifiers modifiers_;
    unsigned held_buttons_ = 0;  // bit per MouseButton
    Point last_position_;
    bool entered_ = false;        // the handler was told CursorEntered, not yet CursorLeft
    bool hover_tracked_ = false;  // a WM_MOUSELEAVE is requested
    bool explicit_capture_ = false;
    bool releasing_capture_ = false;  // our own ReleaseCapture is running
    std::wstring pending_text_;       // WM_CHAR units (a high surrogate waiting for its pair)

    bool cursor_hidden_ = false;
    HCURSOR cursor_ = nullptr;
    CursorIcon shape_ = CursorIcon::Default;
};

}  // namespace quorle::windowing
