// Wheel turns for an editor that does not have the keyboard focus. Windows sends a wheel
// message to the focus window, which stays the host's while the editor uses no keys; so while
// an editor window exists a WH_MOUSE hook of its thread takes each wheel message over that
// window as the loop fetches it and hands it to the window instead (the window under the
// pointer, as the mouse's other messages go).
//
// One hook per thread whatever the number of editors; it goes with the thread's last one.
#pragma once

#include <windows.h>

namespace quorle::windowing {

// `window` is open: its thread's hook is installed if it is not yet.
void hook_wheel_for(HWND window);
// `window` is going: the hook goes with the thread's last such window.
void unhook_wheel_for(HWND window);

}  // namespace quorle::windowing
