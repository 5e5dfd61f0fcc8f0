#include "windowing/win32_keyboard_hook.hpp"

#include <algorithm>
#include <vector>

namespace quorle::windowing {

namespace {

// The hook and the windows that want it, per GUI thread: a hook only sees its own thread's
// keys, and hosts may give each editor a thread of its own.
struct ThreadHook {
    HHOOK hook = nullptr;
    std::vector<HWND> windows;
};

thread_local ThreadHook tls_hook;

// The registered window that holds the focus itself or through a child of it.
HWND focused_window() {
    const HWND focus = GetFocus();
    if (!focus) return nullptr;
    for (const HWND w : tls_hook.windows) {
        if (w == focus || IsChild(w, focus)) return w;
    }
    return nullptr;
}

LRESULT CALLBACK keyboard_proc(int code, WPARAM vk, LPARAM flags) {
    // HC_NOREMOVE: a peek that leaves the key in the queue; it comes back as HC_ACTION.
    // Text injected as VK_PACKET carries its character in the queued message only, and no
    // accelerator names it: the host's loop translates it as before.
    const bool alt = (HIWORD(flags) & KF_ALTDOWN) != 0;
    if (code == HC_ACTION && !alt && vk != VK_PACKET) {
        if (focused_window()) {
            const bool up = (HIWORD(flags) & KF_UP) != 0;
            const MSG msg{GetFocus(), static_cast<UINT>(up ? WM_KEYUP : WM_KEYDOWN), vk,
                          flags,      static_cast<DWORD>(GetMessageTime()),          {}};
            // The host's TranslateMessage never sees this key: queue its characters here,
            // where the window's key handling picks them up with the key.
            if (!up) TranslateMessage(&msg);
            SendMessageW(msg.hwnd, msg.message, vk, flags);
            return 1;  // the host's loop never gets the key
        }
    }
    return CallNextHookEx(nullptr, code, vk, flags);
}

}  // namespace

void hook_keyboard_for(HWND window) {
    if (!window) return;
    ThreadHook& t = tls_hook;
    if (std::find(t.windows.begin(), t.windows.end(), window) == t.windows.end()) t.windows.push_back(window);
    // No hook (a refused install) leaves the keys to the host's loop, as before.
    if (!t.hook) t.hook = SetWindowsHookExW(WH_KEYBOARD, &keyboard_proc, nullptr, GetCurrentThreadId());
}

void unhook_keyboard_for(HWND window) {
    ThreadHook& t = tls_hook;
    std::erase(t.windows, window);
    if (t.windows.empty() && t.hook) {
        UnhookWindowsHookEx(t.hook);
        t.hook = nullptr;
    }
}

bool keyboard_hook_installed() { return tls_hook.hook != nullptr; }

}  // namespace quorle::windowing
