// The shared emitters of a single Set: each turns a normalized target into the parameter's
// plain value (snapped or rounded), compares it with the unmodulated value and emits a Set of
// that plain value's normalized form only when the two differ. A non-finite target emits
// nothing: a NaN never reaches the host. GUI thread.
#pragma once

#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"

namespace quorle::pallidor::gestures {

// Set (Float) of normalize(snap_normalized(x)) unless it equals the unmodulated value, or x or
// that normalized form is the unmodulated value's normalized form (a round trip through a
// skewed range is no change).
void set_float_normalized(GestureShell& shell, FloatParam& p, float x);
// The same; the name the rack knob, the pad and the displays use.
void set_float_if_changed(GestureShell& shell, FloatParam& p, float x);
// Set (Int) of normalize(unnormalize(x)) unless it equals the unmodulated value.
void set_int_if_changed(GestureShell& shell, IntParam& p, float x);
// Set (Enum) of the variant of unnormalize(x) unless it is the unmodulated variant.
void set_enum_normalized(GestureShell& shell, EnumParam& p, float x);

}  // namespace quorle::pallidor::gestures
