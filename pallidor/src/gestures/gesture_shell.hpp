// Where a control's update appends its gestures: the toolkit's shell over ParamGesture. The
// page maps each control's element into the editor's own message.
#pragma once

#include "pallidor/src/gestures/param_gesture.hpp"
#include "toolkit/core/shell.hpp"

namespace quorle::pallidor::gestures {

using GestureShell = toolkit::Shell<ParamGesture>;

inline void emit_begin(GestureShell& shell, bridge::params::ParamRef param) {
    shell.publish({GestureKind::Begin, 0.0f, param});
}
inline void emit_set(GestureShell& shell, bridge::params::ParamRef param, float normalized) {
    shell.publish({GestureKind::Set, normalized, param});
}
inline void emit_end(GestureShell& shell, bridge::params::ParamRef param) {
    shell.publish({GestureKind::End, 0.0f, param});
}
inline void emit_set_once(GestureShell& shell, bridge::params::ParamRef param, float normalized) {
    shell.publish({GestureKind::SetOnce, normalized, param});
}

}  // namespace quorle::pallidor::gestures
