// Translation of Win32 virtual keys and key states into the window's key events.
#pragma once

#include <string>

#include "windowing/events.hpp"

namespace quorle::windowing {

NamedKey named_key_of_virtual_key(unsigned virtual_key);
// The key's own character on the current layout, without Shift (lower case for letters),
// UTF-8; empty for keys that type nothing and for dead keys.
std::string character_of_virtual_key(unsigned virtual_key);
// The modifiers held now, as this thread's keyboard state has them.
Modifiers modifiers_now();
// The modifiers of a mouse message: Shift and Ctrl from the key state it carries (MK_SHIFT,
// MK_CONTROL), the rest from modifiers_now().
Modifiers mouse_modifiers(unsigned key_state);
// Right Alt as AltGr: the layout's third level, which Windows reports as Control + Alt.
bool alt_graph_held();

}  // namespace quorle::windowing
