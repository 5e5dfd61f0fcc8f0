#include "windowing/win32_wheel_hook.hpp"

#include <algorithm>
#include <vector>

namespace quorle::windowing {

namespace {

// Per GUI thread: a hook only sees its own thread's messages.
struct ThreadWheelHook {
    HHOOK hook = nullptr;
    std::vector<HWND> windows;
};

thread_local ThreadWheelHook tls_wheel_hook;

// The key and button state a wheel message carries (MK_*), as the thread's keyboard has it now.
WORD key_state() {
    WORD state = 0;
    const struct {
        int key;
        WORD bit;
    } keys[] = {{VK_SHIFT, MK_SHIFT},
                {VK_CONTROL, MK_CONTROL},
                {VK_LBUTTON, MK_LBUTTON},
                {VK_RBUTTON, MK_RBUTTON},
                {VK_MBUTTON, MK_MBUTTON}};
    for (const auto& k : keys)
        if (GetKeyState(k.key) < 0) state |= k.bit;
    return state;
}

LRESULT CALLBACK mouse_proc(int code, WPARAM message, LPARAM info) {
    // HC_NOREMOVE: a peek that leaves the message in the queue; it comes back as HC_ACTION.
    if (code == HC_ACTION && info && (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL)) {
        const auto* m = reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(info);
        const HWND under = WindowFromPoint(m->pt);
        const auto& windows = tls_wheel_hook.windows;
        if (under && m->hwnd != under && std::find(windows.begin(), windows.end(), under) != windows.end()) {
            // Wheel messages carry screen coordinates and the delta in the high word.
            SendMessageW(under, static_cast<UINT>(message), MAKEWPARAM(key_state(), HIWORD(m->mouseData)),
                         MAKELPARAM(static_cast<WORD>(m->pt.x), static_cast<WORD>(m->pt.y)));
            return 1;  // the focus window never gets it
        }
    }
    return CallNextHookEx(nullptr, code, message, info);
}

}  // namespace

void hook_wheel_for(HWND window) {
    if (!window) return;
    ThreadWheelHook& t = tls_wheel_hook;
    if (std::find(t.windows.begin(), t.windows.end(), window) == t.windows.end()) t.windows.push_back(window);
    // No hook (a refused install) leaves the wheel to the focus window, as before.
    if (!t.hook) t.hook = SetWindowsHookExW(WH_MOUSE, &mouse_proc, nullptr, GetCurrentThreadId());
}

void unhook_wheel_for(HWND window) {
    ThreadWheelHook& t = tls_wheel_hook;
    std::erase(t.windows, window);
    if (t.windows.empty() && t.hook) {
        UnhookWindowsHookEx(t.hook);
        t.hook = nullptr;
    }
}

}  // namespace quorle::windowing
