// The horizontal slider of the modulation matrix: one float parameter (a slot's amount,
// -1..1) with a fill that grows from the middle of the track to a round handle. Same input as
// the drawbar (press jumps, drag follows, Shift drags finely with the cursor hidden, Ctrl-click
// or double click resets); a disabled slider ignores input and ends a running drag at its next
// event. GUI thread.
#pragma once

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/widgets/track_input.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

inline constexpr float kSliderHeight = 12.0f;

struct Slider {
    toolkit::Length height = toolkit::Length::fill();
    toolkit::Length width = toolkit::Length::fill();
    gestures::FloatParam* param = nullptr;
    toolkit::Color accent = displays::ACCENT;
    bool disabled = false;
};

struct SliderState : TrackState {};

struct SliderGeometry {
    float left;    // track left
    float length;  // track length, at least 1
    float line_y;  // the track's centre line
    float handle_x;
    float centre_x;  // where the fill starts
};
SliderGeometry slider_geometry(const toolkit::Rect& bounds, float v);
// The handle's disc as drawn for the value v: a press on it keeps its offset from the handle.
toolkit::Rect slider_handle(const toolkit::Rect& bounds, float v);
float slider_track_position(const toolkit::Rect& bounds, float px);

toolkit::Element<gestures::ParamGesture> slider_element(Slider slider);

}  // namespace quorle::pallidor::widgets
