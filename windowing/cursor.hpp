// Pointer shapes a window can show over itself.
#pragma once

#include <cstdint>

namespace quorle::windowing {

enum class CursorIcon : std::uint8_t {
    Default,
    Pointer,  // a hand over something clickable
    Text,     // I-beam over editable text
    Crosshair,
    Grab,      // an open hand over something draggable
    Grabbing,  // a closed hand while dragging
    ResizeHorizontal,
    ResizeVertical,
    Move,
    NotAllowed,
};

// Screen position in physical pixels, as the operating system reports it.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

}  // namespace quorle::windowing
