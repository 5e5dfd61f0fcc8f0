// The message mappers of the choice widgets (pick-lists, buttons): each captures one parameter
// and turns a chosen index or value into one SetOnce gesture at that choice's normalized value
// within the parameter's own range (clamped to it). GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "pallidor/src/gestures/param_gesture.hpp"
#include "pallidor/src/gestures/param_reading.hpp"

namespace quorle::pallidor::gestures {

// The chosen variant of an enumeration parameter, tagged Enum.
std::function<ParamGesture(std::uint8_t)> set_enum_once(EnumParam& p);
// The chosen value of an integer parameter, tagged with the parameter's own kind.
std::function<ParamGesture(std::int32_t)> set_int_once(IntParam& p);

// The SetOnce of one integer or enumeration value, as the mappers build it.
ParamGesture set_once_of(IntParam& p, std::int32_t value) noexcept;

}  // namespace quorle::pallidor::gestures
