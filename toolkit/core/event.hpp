#pragma once
// Input and window events, as plain structs in one variant. Positions are logical pixels in
// window coordinates.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit {

namespace mouse {

enum class Button : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// The wheel moves in lines (a mouse wheel's notches) or in pixels (touchpads).
struct ScrollDelta {
    enum class Unit : std::uint8_t { Lines, Pixels };
    Unit unit = Unit::Lines;
    float x = 0, y = 0;  // positive y scrolls up (content moves down)
};

struct CursorMoved {
    Point position;
};
struct CursorEntered {};
struct CursorLeft {};
struct ButtonPressed {
    Button button = Button::Left;
};
// `capture_lost`: no real release; the window lost the pointer while the button was held.
struct ButtonReleased {
    Button button = Button::Left;
    bool capture_lost = false;
};
struct WheelScrolled {
    ScrollDelta delta;
};

// Shapes the pointer can take over a widget.
enum class Interaction : std::uint8_t {
    None,  // the default arrow
    Hidden,
    Pointer,
    Grab,
    Grabbing,
    Crosshair,
    Text,
    ResizingHorizontally,
    ResizingVertically,
};

}  // namespace mouse

namespace keyboard {

struct Modifiers {
    enum : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4, kLogo = 8 };
    std::uint8_t bits = 0;
    bool shift() const { return bits & kShift; }
    bool control() const { return bits & kCtrl; }
    bool alt() const { return bits & kAlt; }
    bool logo() const { return bits & kLogo; }
    // Ctrl on Linux and Windows (the command key elsewhere).
    bool command() const { return control(); }
    friend bool operator==(Modifiers, Modifiers) = default;
};

enum class Named : std::uint8_t {
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Space,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Shift,
    Control,
    Alt,
    Super,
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

// A named key, or a character key given as its unmodified text (lowercase letters).
struct Key {
    std::variant<Named, std::string> value;
    bool is(Named n) const { return std::holds_alternative<Named>(value) && std::get<Named>(value) == n; }
    bool is_character(const char* c) const {
        return std::holds_alternative<std::string>(value) && std::get<std::string>(value) == c;
    }
};

struct KeyPressed {
    Key key;
    Modifiers modifiers;
    std::string text;  // UTF-8 the key types, if any
};
struct KeyReleased {
    Key key;
    Modifiers modifiers;
};
struct ModifiersChanged {
    Modifiers modifiers;
};

}  // namespace keyboard

namespace window {

// The new size (physical pixels from the window; the runtime hands the application logical
// ones) and the window's scale, physical pixels per logical pixel.
struct Resized {
    Size size;
    float scale = 1.0f;
};
// The frame timer's tick: a dedicated event, never a fake window move.
struct Refresh {};

}  // namespace window

using Event = std::variant<mouse::CursorMoved, mouse::CursorEntered, mouse::CursorLeft, mouse::ButtonPressed,
                           mouse::ButtonReleased, mouse::WheelScrolled, keyboard::KeyPressed, keyboard::KeyReleased,
                           keyboard::ModifiersChanged, window::Resized, window::Refresh>;

// Whether a widget acted on an event.
enum class Status : std::uint8_t { Ignored, Captured };

// Where the pointer is, if over the window.
struct Cursor {
    bool available = false;
    Point position;

    static Cursor at(Point p) { return {true, p}; }
    static Cursor unavailable() { return {}; }
    bool is_over(const Rect& r) const { return available && r.contains(position); }
};

namespace mouse {

// Tells single, double and triple clicks apart by time and distance.
struct Click {
    enum class Kind : std::uint8_t { Single, Double, Triple };
    using Clock = std::chrono::steady_clock;

    Kind kind = Kind::Single;
    Point position;
    Button button = Button::Left;
    Clock::time_point time;

    static constexpr auto kInterval = std::chrono::milliseconds(300);
    static constexpr float kDistancePx = 6;

    static Click make(Point position, Button button, const Click* previous, Clock::time_point now = Clock::now()) {
        Kind kind = Kind::Single;
        if (previous && previous->button == button && now - previous->time <= kInterval &&
            std::abs(previous->position.x - position.x) <= kDistancePx &&
            std::abs(previous->position.y - position.y) <= kDistancePx) {
            kind = previous->kind == Kind::Single   ? Kind::Double
                   : previous->kind == Kind::Double ? Kind::Triple
                                                    : Kind::Double;
        }
        return {kind, position, button, now};
    }
};

}  // namespace mouse

}  // namespace quorle::toolkit
