// Reset to default (double click or Ctrl-click): always Begin and End, with a Set of the
// default between them only when the parameter is elsewhere. GUI thread.
#pragma once

#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"

namespace quorle::pallidor::gestures {

void reset_float_to_default(GestureShell& shell, FloatParam& p);
void reset_int_to_default(GestureShell& shell, IntParam& p);
void reset_enum_to_default(GestureShell& shell, EnumParam& p);

}  // namespace quorle::pallidor::gestures
