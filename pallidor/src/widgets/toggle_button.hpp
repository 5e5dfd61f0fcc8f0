// The toggle button: a small pill that switches a boolean parameter on the press. With a label
// it shows a status light and the label ("Cabinet"); without one, a power glyph (the on/off
// button of an effect). While the button is held it draws pushed in, even when the press
// switched the parameter off. GUI thread.
#pragma once

#include <optional>
#include <string>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

struct ToggleButton {
    std::optional<std::string> label;
    toolkit::Color accent = displays::ACCENT;
    gestures::BoolParam* param = nullptr;
    bool compact = false;
};

struct ToggleButtonState {
    bool hovered = false;
    bool pressed = false;
};

toolkit::Size toggle_button_size(const ToggleButton& t);

// The press of a switch: Begin, a Set of the other state unless the parameter already holds
// it unmodulated, End. Whether it is on is read from the current value (above 0.5).
void toggle_bool(gestures::GestureShell& shell, gestures::BoolParam& p);

toolkit::Element<gestures::ParamGesture> toggle_button_element(ToggleButton toggle);

}  // namespace quorle::pallidor::widgets
