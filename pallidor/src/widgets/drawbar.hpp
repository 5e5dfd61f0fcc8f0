// The drawbar: the vertical control of the organ's registration, one integer parameter 0..8.
// A recessed slot, an accent fill from the top of the slot down to the cap, a cap in the
// footage's colour, a tick per step and the footage label under the slot (the value while
// hovered or dragged). The bar is pulled downward: 0 at the top, 8 at the bottom.
//
// Input follows the track drag: a press jumps to the pointer, dragging follows it, Shift drags
// finely with the cursor hidden, Ctrl-click or a double click resets. GUI thread.
#pragma once

#include <string>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/widgets/track_input.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::pallidor::widgets {

inline constexpr float kDrawbarWidth = 26.0f;
inline constexpr float kDrawbarTextSize = 11.0f;

struct Drawbar {
    toolkit::Font label_font = toolkit::Font::geist();
    toolkit::Length height = toolkit::Length::fill();
    toolkit::Length width = toolkit::Length::fixed(kDrawbarWidth);
    gestures::IntParam* param = nullptr;
    toolkit::Color accent = displays::ACCENT;
    std::string label;
    toolkit::Color bar_colour;
    float text_size = kDrawbarTextSize;
    bool dimmed = false;  // drawn faded, still fully operable
};

struct DrawbarState : TrackState {};

// Geometry of a drawbar in its bounds.
struct DrawbarGeometry {
    float cx;      // centre line
    float top;     // track top
    float length;  // track length
    float cap_y;   // cap centre for the value v
};
DrawbarGeometry drawbar_geometry(const toolkit::Rect& bounds, float v);
// The cap as drawn for the value v: a press on it keeps its offset from the cap.
toolkit::Rect drawbar_cap(const toolkit::Rect& bounds, float v);
// The pointer's place along the slot for a height, 0..1 (0 for a slot of no length).
float drawbar_track_position(const toolkit::Rect& bounds, float py);

toolkit::Element<gestures::ParamGesture> drawbar_element(Drawbar drawbar);

}  // namespace quorle::pallidor::widgets
