// X11 helpers for window tests: a private Xvfb server per test suite, a top-level window that
// plays the host's editor frame, pixel probes, and xdotool.
//
//   auto server = XvfbServer::start(&why);   // null: skip with `why`
//   X11ParentWindow parent(1000, 700, 100, 50);
//   ... open an editor in parent.id() ...
//   xdotool("mousemove --sync 150 80 click 1");
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorle::test {

// Starts `Xvfb -displayfd ... -screen 0 1280x1024x24 -noreset` on a display number the server picks
// (free by construction), points DISPLAY at it, and kills it on destruction (DISPLAY restored).
class XvfbServer {
public:
    // Null with the reason when Xvfb is not installed or does not start.
    static std::unique_ptr<XvfbServer> start(std::string* why);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display_name() const { return name_; }
    int pid() const { return pid_; }

private:
    XvfbServer() = default;
    int pid_ = -1;
    std::string name_;
    std::optional<std::string> previous_display_;
};

// A mapped top-level window on its own connection, standing in for the host's editor frame.
class X11ParentWindow {
public:
    X11ParentWindow(unsigned width, unsigned height, int x = 0, int y = 0);
    ~X11ParentWindow();
    X11ParentWindow(const X11ParentWindow&) = delete;
    X11ParentWindow& operator=(const X11ParentWindow&) = delete;

    bool ok() const { return display_ && window_; }
    // Destroys the window now, as a host does that closes its frame before the editor.
    void destroy();
    Display* display() const { return display_; }
    unsigned long id() const { return window_; }
    // Takes the keyboard focus, as a host's window does that has it; whether it has it now.
    void take_focus();
    bool has_focus() const;
    // Whether one of its children (the editor) has the keyboard focus.
    bool child_has_focus() const;
    // The keys pressed in this window (those sent to it included) since the last call, by their
    // X names with the modifiers held ("space", "alt+x", "ctrl+s"), in order.
    std::vector<std::string> take_keys();
    // Direct children of the parent window.
    std::vector<unsigned long> children() const;
    // Geometry of a window relative to its parent: x, y, width, height; none if it is gone.
    struct Geometry {
        int x, y;
        unsigned width, height;
        bool viewable;
    };
    std::optional<Geometry> geometry(unsigned long window) const;
    // Moves a child to (x, y) of this window, as a host does that moves its editor frame's
    // content, and waits until the server has done it.
    void move_child(unsigned long window, int x, int y);
    // The pointer's position on the screen; none when it cannot be read.
    std::optional<std::pair<int, int>> pointer() const;
    // The 0xRRGGBB colour at (x, y) of `window`; none when it cannot be read.
    std::optional<std::uint32_t> pixel(unsigned long window, int x, int y) const;
    // How many 0xRRGGBB pixels of the area (x, y, width, height) of `window` satisfy `pred`, read
    // in one request; -1 when the area cannot be read.
    int count_pixels(unsigned long window, int x, int y, int width, int height,
                     const std::function<bool(std::uint32_t)>& pred) const;

private:
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

// Runs xdotool with `arguments` on the current DISPLAY; true when it exits with 0.
bool xdotool(const std::string& arguments);
// Reads the CLIPBOARD as UTF-8 from a connection of its own, as another application would; none
// when no owner answers within `timeout_ms`. Run it on a thread while the owner's loop runs.
std::optional<std::string> read_clipboard_as_other_client(int timeout_ms);
bool xdotool_installed();

}  // namespace quorle::test
