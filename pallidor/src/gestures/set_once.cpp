#include "pallidor/src/gestures/set_once.hpp"

namespace quorle::pallidor::gestures {

ParamGesture set_once_of(IntParam& p, std::int32_t value) noexcept {
    return {GestureKind::SetOnce, p.range().normalize(value), ref_of(p)};
}

std::function<ParamGesture(std::uint8_t)> set_enum_once(EnumParam& p) {
    return [&p](std::uint8_t index) { return set_once_of(p, index); };
}

std::function<ParamGesture(std::int32_t)> set_int_once(IntParam& p) {
    return [&p](std::int32_t value) { return set_once_of(p, value); };
}

}  // namespace quorle::pallidor::gestures
