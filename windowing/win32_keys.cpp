#include "windowing/win32_keys.hpp"

#include <windows.h>

#include <cwctype>

#include "windowing/win32_text.hpp"

namespace quorle::windowing {

NamedKey named_key_of_virtual_key(unsigned vk) {
    switch (vk) {
        case VK_RETURN:
            return NamedKey::Enter;
        case VK_TAB:
            return NamedKey::Tab;
        case VK_BACK:
            return NamedKey::Backspace;
        case VK_ESCAPE:
            return NamedKey::Escape;
        case VK_DELETE:
            return NamedKey::Delete;
        case VK_INSERT:
            return NamedKey::Insert;
        case VK_HOME:
            return NamedKey::Home;
        case VK_END:
            return NamedKey::End;
        case VK_PRIOR:
            return NamedKey::PageUp;
        case VK_NEXT:
            return NamedKey::PageDown;
        case VK_LEFT:
            return NamedKey::ArrowLeft;
        case VK_RIGHT:
            return NamedKey::ArrowRight;
        case VK_UP:
            return NamedKey::ArrowUp;
        case VK_DOWN:
            return NamedKey::ArrowDown;
        case VK_SPACE:
            return NamedKey::Space;
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return NamedKey::Shift;
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            return NamedKey::Control;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return NamedKey::Alt;
        case VK_LWIN:
        case VK_RWIN:
            return NamedKey::Logo;
        default:
            break;
    }
    if (vk >= VK_F1 && vk <= VK_F12) return static_cast<NamedKey>(static_cast<unsigned>(NamedKey::F1) + (vk - VK_F1));
    return NamedKey::Unnamed;
}

std::string character_of_virtual_key(unsigned vk) {
    if (named_key_of_virtual_key(vk) != NamedKey::Unnamed) return {};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::string(1, static_cast<char>('0' + (vk - VK_NUMPAD0)));
    // The unshifted character (letters in upper case); the top bit marks a dead key. Unlike
    // ToUnicode this leaves the keyboard's dead-key state alone.
    const UINT c = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR);
    if (c == 0 || (c & 0x80000000u) || c < 0x20 || c == 0x7f) return {};
    const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c & 0xffff)));
    return utf8_of_utf16(std::wstring_view(&lower, 1));
}

namespace {
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
}  // namespace

Modifiers modifiers_now() {
    Modifiers m;
    m.shift = down(VK_SHIFT);
    m.control = down(VK_CONTROL);
    m.alt = down(VK_MENU);
    m.logo = down(VK_LWIN) || down(VK_RWIN);
    return m;
}

// A mouse message says which of Shift and Ctrl were down when the mouse event happened, even
// while the keys went to a window of another thread (the host's), whose key state
// GetKeyState does not see. Alt and the logo keys are not in it.
Modifiers mouse_modifiers(unsigned key_state) {
    Modifiers m = modifiers_now();
    m.shift = (key_state & MK_SHIFT) != 0;
    m.control = (key_state & MK_CONTROL) != 0;
    return m;
}

bool alt_graph_held() { return down(VK_RMENU) && down(VK_CONTROL); }

}  // namespace quorle::windowing
