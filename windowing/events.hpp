// What a window reports to its handler: plain value structs in one variant. Positions are in
// logical pixels relative to the window's top-left corner (physical pixels divided by the
// content scale); while the pointer is captured they may lie outside the window.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quorle::windowing {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool logo = false;
    bool operator==(const Modifiers&) const = default;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// Keys that have a name rather than a text. Character keys (and keys we do not know) arrive
// as `Unnamed`, with their text and character.
enum class NamedKey : std::uint8_t {
    Unnamed,
    Enter,
    Tab,
    Backspace,
    Escape,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Space,
    Shift,
    Control,
    Alt,
    Logo,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct CursorMoved {
    Point position;
    Modifiers modifiers;
};
struct CursorEntered {};
struct CursorLeft {};

struct ButtonPressed {
    MouseButton button;
    Point position;
    Modifiers modifiers;
};

// `capture_lost`: no real release happened; the window lost the pointer (another client's
// grab, the window hidden or closed) while the button was held.
struct ButtonReleased {
    MouseButton button;
    Point position;
    Modifiers modifiers;
    bool capture_lost = false;
};

enum class ScrollUnit : std::uint8_t { Lines, Pixels };

// Positive y scrolls up (wheel away from the user), positive x scrolls right.
struct WheelScrolled {
    ScrollUnit unit = ScrollUnit::Lines;
    double dx = 0.0;
    double dy = 0.0;
    Point position;
    Modifiers modifiers;
};

// `text`: what the key types (UTF-8): empty for named keys other than Space, and while Control
// or Alt is held.
// `character`: the key's own character without Shift and Control (UTF-8, lower case for
// letters), for shortcuts such as Control+C; empty for named keys.
struct KeyPressed {
    NamedKey key = NamedKey::Unnamed;
    std::string text;
    std::string character;
    Modifiers modifiers;
};

struct KeyReleased {
    NamedKey key = NamedKey::Unnamed;
    std::string character;
    Modifiers modifiers;
};

// Sent whenever the modifier state changes, whichever event revealed it (keys, or the state
// carried by pointer events while the host keeps the keyboard focus).
struct ModifiersChanged {
    Modifiers modifiers;
};

// The window's logical size changed. A move alone never produces an event.
struct Resized {
    Size size;
};

struct FocusChanged {
    bool focused = false;
};

// Part of the window was uncovered; the window repaints it from its back buffer by itself.
struct Exposed {};

// Text dropped onto the window (UTF-8): dragged text, or the content of a dropped file.
struct TextDropped {
    std::string text;
};

using Event = std::variant<CursorMoved, CursorEntered, CursorLeft, ButtonPressed, ButtonReleased, WheelScrolled,
                           KeyPressed, KeyReleased, ModifiersChanged, Resized, FocusChanged, Exposed, TextDropped>;

}  // namespace quorle::windowing
