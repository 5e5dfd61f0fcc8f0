// The tab switch: the organ's percussion rocker tab, 40 x 46, with a status light above and
// its label (one or more lines) below. A press switches its boolean parameter; a disabled tab
// ignores presses, shows no hover and is drawn faded. GUI thread.
#pragma once

#include <string>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

struct TabSwitch {
    gestures::BoolParam* param = nullptr;
    std::string label;  // lines separated by line feeds
    toolkit::Color base_colour = displays::CAP_IVORY;
    bool disabled = false;
};

struct TabSwitchState {
    bool hovered = false;
};

// 52 x (59 + 15 per label line).
toolkit::Size tab_switch_size(const TabSwitch& t);

toolkit::Element<gestures::ParamGesture> tab_switch_element(TabSwitch tab);

}  // namespace quorle::pallidor::widgets
