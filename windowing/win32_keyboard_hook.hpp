// Keys for a focused editor before the host sees them. Hosts run their accelerators (and
// dialog navigation) on every key their message loop takes, so a key meant for the editor's
// text field can become a host shortcut instead. While an editor window (or a child of it)
// has the keyboard focus a WH_KEYBOARD hook of its thread takes each key the editor uses at
// that moment (its KeyUse) as the loop fetches it, hands it to the window's own key handling
// and swallows it. Every other key goes on to the host's loop: its shortcuts, Alt combinations
// (the host's menu, the system's Alt+F4) always among them.
//
// One hook per thread whatever the number of editors: each focused window registers itself,
// the hook goes when the last one lost the focus or closed.
#pragma once

#include <windows.h>

#include "windowing/key_use.hpp"

namespace quorle::windowing {

// `window` took the keyboard focus: its thread's hook is installed if it is not yet. The hook
// reads `use` (the window's, which outlives the registration) for each key.
void hook_keyboard_for(HWND window, const KeyUse* use);
// `window` lost the focus or is going: the hook goes with the thread's last such window.
void unhook_keyboard_for(HWND window);
// A hook is installed on this thread (for tests and diagnostics).
bool keyboard_hook_installed();

}  // namespace quorle::windowing
