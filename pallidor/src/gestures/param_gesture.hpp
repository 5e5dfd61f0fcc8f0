// A parameter gesture: what a control asks the host for (begin, set a normalized value, end,
// or all three at once). Controls emit gestures and never write a parameter themselves; the
// editor program forwards each one through the host bridge's GUI context. GUI thread.
#pragma once

#include <cstdint>

#include "bridge/params/param.hpp"

namespace quorle::pallidor::gestures {

enum class GestureKind : std::uint8_t { Begin = 0, Set = 1, End = 2, SetOnce = 3 };

struct ParamGesture {
    GestureKind kind = GestureKind::SetOnce;
    float value = 0.0f;  // normalized 0..1; read by Set and SetOnce
    bridge::params::ParamRef param;
};

}  // namespace quorle::pallidor::gestures
