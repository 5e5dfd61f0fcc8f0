// Translation of X11 key symbols and modifier masks into the window's key events.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "windowing/events.hpp"

namespace quorle::windowing {

NamedKey named_key_of(KeySym keysym);
// The character a key symbol stands for, UTF-8; empty when it is not a character.
std::string utf8_of_keysym(KeySym keysym);
Modifiers modifiers_of_state(unsigned int state);
// The modifier a key press or release changes (Shift_L, Control_R, ...), applied to `before`.
Modifiers modifiers_after_key(Modifiers before, KeySym keysym, bool pressed);
void append_utf8(std::string& out, unsigned int code_point);

}  // namespace quorle::windowing
