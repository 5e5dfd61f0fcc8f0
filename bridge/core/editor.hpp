// The editor hosting seam: what a plug-in supplies for its editor, and what the front-ends
// (CLAP gui extension, VST3 IPlugView) drive. Everything here runs on the host's GUI thread
// (on Linux hosts, the main thread); nothing may block it.
//
// On Linux the editor is a child window of the host's X11 window. It starts no thread: the
// host's run loop calls `on_timer` about every 15 ms and `on_fd` whenever `fd()` is readable.
// On Windows it is a child of the host's HWND and drives its own frames with a window timer
// on the GUI thread's message loop (Windows hosts have no run loop to offer): `fd()` is -1 and
// the front-ends need not call `on_timer` (doing so is harmless).
#pragma once

#include <cstdint>
#include <memory>

namespace bridge::core {

class GuiContext;

struct EditorSize {
    std::uint32_t width = 0;  // logical pixels
    std::uint32_t height = 0;
};

class Editor {
public:
    virtual ~Editor() = default;

    // Size in logical pixels (before the content scale); min is the smallest allowed.
    virtual EditorSize size() const = 0;
    virtual EditorSize min_size() const = 0;
    virtual bool can_resize() const = 0;
    // The host's proposal adjusted to what the editor accepts (at least min_size, no aspect lock).
    virtual EditorSize adjust_size(EditorSize proposed) const = 0;
    virtual bool set_size(EditorSize size) = 0;
    // The host's content scale (1.0 .. 1.75 used); false when refused.
    virtual bool set_scale(double scale) = 0;

    // Opens the editor as a child of the host's X11 window (or HWND on Windows); false when the
    // parent does not exist or the window cannot be made.
    virtual bool open(std::uintptr_t parent_window) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual void set_visible(bool visible) = 0;

    // Host run-loop hooks.
    virtual void on_timer() = 0;
    virtual int fd() const = 0;  // -1 when there is none
    virtual void on_fd() = 0;
};

inline constexpr std::uint32_t kEditorFrameMs = 15;

// Whether the front-ends must drive the editor from the host's run loop (CLAP timer-support
// and posix-fd-support, VST3 IRunLoop), and refuse a host that has none.
#if defined(_WIN32)
inline constexpr bool kEditorNeedsHostRunLoop = false;
#else
inline constexpr bool kEditorNeedsHostRunLoop = true;
#endif

}  // namespace bridge::core
