// Which keys the editor acts on at the moment, and whether a key is one of them. The window
// takes the keyboard focus only while the editor uses some keys and gives it back after; a key
// it does not use goes on to the host (past the Win32 keyboard hook; forwarded to the host's
// focus window on X11 while the focus is ours). Alt and logo-key combinations are never used:
// they belong to the host and the system.
#pragma once

#include <cstdint>
#include <string_view>

#include "windowing/events.hpp"

namespace quorle::windowing {

struct KeyUse {
    // Typing into a text field: the keys that type text, its editing keys (Backspace, Delete,
    // the arrows, Home, End, Enter, Escape, Space) and Ctrl+A, C, V and X.
    bool typing = false;
    // Named keys used when pressed without Ctrl: one bit per NamedKey.
    std::uint64_t named = 0;

    static constexpr std::uint64_t bit(NamedKey key) { return std::uint64_t{1} << static_cast<unsigned>(key); }
    bool any() const { return typing || named != 0; }
    friend bool operator==(const KeyUse&, const KeyUse&) = default;
};

// Whether the editor uses the key `key` (Unnamed: a character key, `character` its own
// character without Shift) pressed or released with `modifiers` held.
bool uses_key(const KeyUse& use, NamedKey key, std::string_view character, const Modifiers& modifiers);

}  // namespace quorle::windowing
