// Every parameter change the editor makes reaches the host through send_param_gesture: begin,
// set a normalized value, end, or all three in one call. GUI thread.
#pragma once

#include "bridge/core/gui_context.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"

namespace quorle::editor {

using pallidor::gestures::GestureKind;
using pallidor::gestures::ParamGesture;

void send_param_gesture(bridge::core::GuiContext& gui, const ParamGesture& gesture);

}  // namespace quorle::editor
