#include "windowing/win32_keyboard_hook.hpp"

#include <algorithm>
#include <vector>

#include "windowing/win32_keys.hpp"

namespace quorle::windowing {

namespace {

// The hook and the windows that want it, per GUI thread: a hook only sees its own thread's
// keys, and hosts may give each editor a thread of its own.
struct HookedWindow {
    HWND window;
    const KeyUse* use;
};

struct ThreadHook {
    HHOOK hook = nullptr;
    std::vector<HookedWindow> windows;
};

thread_local ThreadHook tls_hook;

// The registered window that holds the focus itself or through a child of it.
const HookedWindow* focused_window() {
    const HWND focus = GetFocus();
    if (!focus) return nullptr;
    for (const HookedWindow& w : tls_hook.windows) {
        if (w.window == focus || IsChild(w.window, focus)) return &w;
    }
    return nullptr;
}

bool editor_uses(const HookedWindow& w, WPARAM vk) {
    if (!w.use) return false;
    const auto key = static_cast<unsigned>(vk);
    return uses_key(*w.use, named_key_of_virtual_key(key), character_of_virtual_key(key), modifiers_now());
}

LRESULT CALLBACK keyboard_proc(int code, WPARAM vk, LPARAM flags) {
    // HC_NOREMOVE: a peek that leaves the key in the queue; it comes back as HC_ACTION.
    // Text injected as VK_PACKET carries its character in the queued message only, and no
    // accelerator names it: the host's loop translates it as before.
    const bool alt = (HIWORD(flags) & KF_ALTDOWN) != 0;
    if (code == HC_ACTION && !alt && vk != VK_PACKET) {
        const HookedWindow* editor = focused_window();
        if (editor && editor_uses(*editor, vk)) {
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

void hook_keyboard_for(HWND window, const KeyUse* use) {
    if (!window) return;
    ThreadHook& t = tls_hook;
    const auto known =
        std::find_if(t.windows.begin(), t.windows.end(), [&](const HookedWindow& w) { return w.window == window; });
    if (known == t.windows.end())
        t.windows.push_back({window, use});
    else
        known->use = use;
    // No hook (a refused install) leaves the keys to the host's loop, as before.
    if (!t.hook) t.hook = SetWindowsHookExW(WH_KEYBOARD, &keyboard_proc, nullptr, GetCurrentThreadId());
}

void unhook_keyboard_for(HWND window) {
    ThreadHook& t = tls_hook;
    std::erase_if(t.windows, [&](const HookedWindow& w) { return w.window == window; });
    if (t.windows.empty() && t.hook) {
        UnhookWindowsHookEx(t.hook);
        t.hook = nullptr;
    }
}

bool keyboard_hook_installed() { return tls_hook.hook != nullptr; }

}  // namespace quorle::windowing
