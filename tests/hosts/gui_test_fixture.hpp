// The window-test fixture of this platform, for test bodies that run on both: XvfbTest (X11
// under a private Xvfb) on Linux, Win32DisplayTest (Wine's windows on the Xvfb that CTest
// starts) on Windows. Both give parent() with id(), children(), geometry(), pixel(),
// count_pixels(), move_child(), pointer() and destroy(); xdotool() with the X11 tests' commands;
// screen() and move_pointer().
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "hosts/outcome_deadline.hpp"

#if defined(_WIN32)
#include "hosts/win32_display_fixture.hpp"
#else
#include "hosts/xvfb_fixture.hpp"
#endif

namespace quorle::test {

#if defined(_WIN32)
using PlatformGuiTest = Win32DisplayTest;
using PlatformParentWindow = Win32ParentWindow;
// Win32 answers about windows of this process at once.
inline void sync_display(const Win32ParentWindow&) {}
#else
using PlatformGuiTest = XvfbTest;
using PlatformParentWindow = X11ParentWindow;
// Lets the X server catch up with what the plug-in's own connection asked of it.
inline void sync_display(const X11ParentWindow& parent) { XSync(parent.display(), False); }
#endif

// Quorle's editor shows a frame in `parent`'s one child window: its background colour at (1, 300),
// left of every control on either page. Input sent before the first frame may be lost.
inline bool editor_painted(const PlatformParentWindow& parent) {
    constexpr std::uint32_t kEditorBackground = 0x08090A;
    const auto kids = parent.children();
    return kids.size() == 1 && parent.pixel(kids[0], 1, 300) == kEditorBackground;
}

// What `read` answers once its answer has stayed the same for `turns` calls of `pump_until`'s
// step in a row (each turn of an editor's loop draws a frame that is due), or nullopt when it
// keeps changing until the deadline. For reading a picture after something that redraws it
// without a change of its own to wait for.
template <class PumpUntil, class Read>
auto read_when_still(PumpUntil&& pump_until, Read&& read, int turns = 4) -> std::optional<decltype(read())> {
    auto last = read();
    int still = 0;
    const bool held = pump_until([&] {
        auto now = read();
        still = now == last ? still + 1 : 0;
        last = std::move(now);
        return still >= turns;
    });
    if (!held) return std::nullopt;
    return last;
}

}  // namespace quorle::test
