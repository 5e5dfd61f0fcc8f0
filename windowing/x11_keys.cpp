/*
 * Stateless translation from X key symbols and state masks to the window's own key names, text and
 * modifiers. A key symbol is either matched to a named key or turned into a code point and encoded
 * as UTF-8. Modifiers come from an event's mask, then are corrected for the key that caused the
 * event, using the same named-key lookup.
 */
#include "windowing/x11_keys.hpp"

#include <X11/keysym.h>

namespace quorle::windowing {

NamedKey named_key_of(KeySym keysym) {
    switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
            return NamedKey::Enter;
        case XK_Tab:
        // Shift+Tab usually arrives as this symbol instead of XK_Tab.
        case XK_ISO_Left_Tab:
            return NamedKey::Tab;
        case XK_BackSpace:
            return NamedKey::Backspace;
        case XK_Escape:
            return NamedKey::Escape;
        case XK_Delete:
        // Keypad navigation symbols are what the keypad gives with Num Lock off; its digits are
        // left to utf8_of_keysym.
        case XK_KP_Delete:
            return NamedKey::Delete;
        case XK_Insert:
        case XK_KP_Insert:
            return NamedKey::Insert;
        case XK_Home:
        case XK_KP_Home:
            return NamedKey::Home;
        case XK_End:
        case XK_KP_End:
            return NamedKey::End;
        case XK_Page_Up:
        case XK_KP_Page_Up:
            return NamedKey::PageUp;
        case XK_Page_Down:
        case XK_KP_Page_Down:
            return NamedKey::PageDown;
        case XK_Left:
        case XK_KP_Left:
            return NamedKey::ArrowLeft;
        case XK_Right:
        case XK_KP_Right:
            return NamedKey::ArrowRight;
        case XK_Up:
        case XK_KP_Up:
            return NamedKey::ArrowUp;
        case XK_Down:
        case XK_KP_Down:
            return NamedKey::ArrowDown;
        case XK_space:
            return NamedKey::Space;
        case XK_Shift_L:
        case XK_Shift_R:
            return NamedKey::Shift;
        case XK_Control_L:
        case XK_Control_R:
            return NamedKey::Control;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return NamedKey::Alt;
        case XK_Super_L:
        case XK_Super_R:
            return NamedKey::Logo;
        default:
            break;
    }
    if (keysym >= XK_F1 && keysym <= XK_F12) {
        // Needs F1 to F12 to be consecutive in NamedKey: XK_F3 is XK_F1 + 2, so it becomes F1 + 2.
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + static_cast<int>(keysym - XK_F1));
    }
    return NamedKey::Unnamed;
}

// The lead byte tells the sequence length and each following byte carries six bits: 0x20ac becomes
// e2 82 ac. Values from 0x110000 up append nothing.
void append_utf8(std::string& out, unsigned int cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

std::string utf8_of_keysym(KeySym keysym) {
    // Latin-1 key symbols equal their code points; Unicode ones carry it under 0x01000000.
    unsigned long cp = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        cp = keysym;
    } else if ((keysym & 0xff000000ul) == 0x01000000ul) {
        // For example, 0x010020ac gives 0x20ac.
        cp = keysym & 0x00fffffful;
    } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        cp = '0' + (keysym - XK_KP_0);
    }
    std::string out;
    // A symbol that matched no branch still has cp 0 and yields an empty string, as do control
    // codes and DEL.
    if (cp >= 0x20 && cp != 0x7f && cp < 0x110000) append_utf8(out, static_cast<unsigned int>(cp));
    return out;
}

// X reports the state from just before the event, so a press of Shift itself does not show here
// yet.
Modifiers modifiers_of_state(unsigned int state) {
    Modifiers m;
    m.shift = (state & ShiftMask) != 0;
    m.control = (state & ControlMask) != 0;
    // Mod1 and Mod4 are Alt and Super by convention; the server's modifier map could assign them
    // otherwise.
    m.alt = (state & Mod1Mask) != 0;
    m.logo = (state & Mod4Mask) != 0;
    return m;
}

// Control_L pressed with an empty mask gives control true; its release, with ControlMask still
// set, gives false. Other keys leave the modifiers unchanged.
Modifiers modifiers_after_key(Modifiers m, KeySym keysym, bool pressed) {
    switch (named_key_of(keysym)) {
        case NamedKey::Shift:
            m.shift = pressed;
            break;
        case NamedKey::Control:
            m.control = pressed;
            break;
        case NamedKey::Alt:
            m.alt = pressed;
            break;
        case NamedKey::Logo:
            m.logo = pressed;
            break;
        default:
            break;
    }
    return m;
}

}  // namespace quorle::windowing
