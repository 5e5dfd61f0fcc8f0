// Win32 helpers for window tests (Wine with a private Xvfb, see tests/windows/): a top-level
// window that plays the host's editor frame, a message pump, pixel probes, and input injected
// with SendInput, which Wine turns into the same hardware messages a real mouse or keyboard
// gives (pointer moves also move the X pointer).
//
//   Win32ParentWindow parent(1100, 800, 100, 50);
//   ... open an editor in parent.id() ...
//   pump_messages_until([&] { return editor.draws() > 0; });
//   xdotool("mousemove --sync 150 80 click 1");   // the X11 tests' commands, done with SendInput
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/outcome_deadline.hpp"
namespace quorle::test {

// Why window tests cannot run here (Wine without a display); empty when they can.
std::string win32_display_missing();

// A visible top-level window without a frame, its client area `width` x `height` at (x, y) on
// the screen, standing in for the host's editor frame. Its class and procedure are ours.
class Win32ParentWindow {
public:
    Win32ParentWindow(int width, int height, int x = 0, int y = 0);
    ~Win32ParentWindow();
    Win32ParentWindow(const Win32ParentWindow&) = delete;
    Win32ParentWindow& operator=(const Win32ParentWindow&) = delete;

    bool ok() const { return window_ != 0; }
    // Destroys the window now, as a host does that closes its frame before the editor.
    void destroy();
    // Hides or shows the window, as a host does that hides its editor frame.
    void set_visible(bool visible);
    // Takes the keyboard focus back from any child, as a host does that keeps the keyboard;
    // whether the window itself has it now.
    void take_focus();
    bool has_focus() const;
    // Whether one of its children (the editor) has the keyboard focus.
    bool child_has_focus() const;
    // The keys pressed in this window (those sent to it included, and Alt combinations its
    // children hand up as the system's menu key) since the last call, by their X names with the
    // modifiers held ("space", "alt+x", "ctrl+s"), in order.
    std::vector<std::string> take_keys();
    // The HWND.
    std::uintptr_t id() const { return window_; }
    // Direct children of the window.
    std::vector<std::uintptr_t> children() const;
    // A child's place in the client area and its size; none when it is gone.
    struct Geometry {
        int x, y;
        unsigned width, height;
        bool viewable;
    };
    std::optional<Geometry> geometry(std::uintptr_t window) const;
    // Moves a child to (x, y) of the client area, as a host does that moves its editor frame's
    // content.
    void move_child(std::uintptr_t window, int x, int y);
    // The pointer's position on the screen; none when it cannot be read.
    std::optional<std::pair<int, int>> pointer() const;
    // The 0xRRGGBB colour at (x, y) of `window`'s client area as it is on the screen; none
    // when it cannot be read.
    std::optional<std::uint32_t> pixel(std::uintptr_t window, int x, int y) const;
    // How many 0xRRGGBB pixels of the area (x, y, width, height) of `window` satisfy `pred`;
    // -1 when the area cannot be read.
    int count_pixels(std::uintptr_t window, int x, int y, int width, int height,
                     const std::function<bool(std::uint32_t)>& pred) const;
    // The area as 0xRRGGBB rows, top to bottom; empty when it cannot be read.
    std::vector<std::uint32_t> read_pixels(std::uintptr_t window, int x, int y, int width, int height) const;

private:
    std::uintptr_t window_ = 0;
};

// Dispatches this thread's window messages (timers included) until `done` answers true or
// `ms` pass; the last answer of `done`. `step`, when given, runs on every pass.
bool pump_messages_until(const std::function<bool()>& done, int ms = kOutcomeDeadlineMs,
                         const std::function<void()>& step = {});
// Dispatches messages for `ms` milliseconds.
void pump_messages(int ms);
// Dispatches this thread's messages until its queue holds no input and no sent or posted
// message (timers and paints aside), or `ms` pass; whether it got there. SendInput has queued
// its input when it returns, so afterwards every window of this thread has handled that input.
bool pump_pending_messages(int ms = kOutcomeDeadlineMs);
// Dispatches messages until a timer of `period_ms` started now has fired `ticks` times, or `ms`
// pass; whether it did. Timers fire in the order they fall due, so meanwhile every timer of
// this thread with that period or a shorter one has had its turn: the outcome to wait for
// where a test checks that a window's timer did nothing.
bool pump_timer_ticks(int ticks, unsigned period_ms = 15, int ms = kOutcomeDeadlineMs);

// ---- input, with SendInput ----
bool move_pointer_to(int screen_x, int screen_y);
// Buttons as X numbers them: 1 left, 2 middle, 3 right; 4/5 wheel up/down, 6/7 left/right.
bool press_button(int button);
bool release_button(int button);
// Wheel steps of WHEEL_DELTA; positive: away from the user (vertical), right (horizontal).
bool turn_wheel(int steps, bool horizontal = false);
// A key by its virtual-key code.
bool press_key(unsigned short virtual_key);
bool release_key(unsigned short virtual_key);
// UTF-8 text typed as Unicode key strokes (VK_PACKET), surrogate pairs included.
bool type_text(const std::string& utf8);

// Runs the xdotool commands the X11 window tests use, with SendInput: `mousemove [--sync] X Y`,
// `mousedown N`, `mouseup N`, `click [--repeat N] [--delay MS] N`, `key`/`keydown`/`keyup` with
// X key names joined by `+` (a, shift+b, Return, ctrl+c, space, Escape, ...) and `type TEXT` (one
// word). Each command returns once this thread's windows have handled its input
// (pump_pending_messages); only `click --delay` spaces its clicks in time, as asked. False for a
// command it does not know (`sleep` among them: wait for an outcome instead), or when the input
// was not handled in time.
bool xdotool(const std::string& arguments);
inline bool xdotool_installed() { return true; }

}  // namespace quorle::test
