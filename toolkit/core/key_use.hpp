#pragma once
// The keys an application acts on at the moment. The window takes the keyboard focus only while
// there are some and gives it back after; every other key belongs to the host. Widgets report
// theirs while they use keys (a focused text field types, an open menu closes on Escape), the
// application its own (the keys its subscriptions turn into messages).
#include <cstdint>

#include "toolkit/core/event.hpp"

namespace quorle::toolkit {

struct KeyUse {
    // Typing into a text field: the keys that type text, its editing keys (Backspace, Delete,
    // the arrows, Home, End, Enter, Escape) and Ctrl+A, C, V and X.
    bool typing = false;
    // Named keys acted on when pressed without Ctrl, Alt or the logo key: one bit per
    // keyboard::Named.
    std::uint64_t named = 0;

    static KeyUse text() { return {true, 0}; }
    static constexpr std::uint64_t bit(keyboard::Named key) { return std::uint64_t{1} << static_cast<unsigned>(key); }

    KeyUse& add(keyboard::Named key) {
        named |= bit(key);
        return *this;
    }
    KeyUse& add(const KeyUse& other) {
        typing = typing || other.typing;
        named |= other.named;
        return *this;
    }
    bool uses(keyboard::Named key) const { return (named & bit(key)) != 0; }
    bool any() const { return typing || named != 0; }
    friend bool operator==(const KeyUse&, const KeyUse&) = default;
};

}  // namespace quorle::toolkit
