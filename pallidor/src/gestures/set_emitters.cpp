#include "pallidor/src/gestures/set_emitters.hpp"

#include <cmath>

namespace quorle::pallidor::gestures {

void set_float_normalized(GestureShell& shell, FloatParam& p, float x) {
    if (!std::isfinite(x)) return;
    const float plain = snap_normalized(p, x);
    if (plain == unmodulated_plain(p)) return;
    emit_set(shell, ref_of(p), p.range().normalize(plain));
}

void set_float_if_changed(GestureShell& shell, FloatParam& p, float x) { set_float_normalized(shell, p, x); }

void set_int_if_changed(GestureShell& shell, IntParam& p, float x) {
    if (!std::isfinite(x)) return;
    const std::int32_t n = p.range().unnormalize(x);
    if (n == unmodulated_plain(p)) return;
    emit_set(shell, ref_of(p), p.range().normalize(n));
}

void set_enum_normalized(GestureShell& shell, EnumParam& p, float x) {
    if (!std::isfinite(x)) return;
    const std::int32_t v = variant_of(p, p.range().unnormalize(x));
    if (v == variant_of(p, unmodulated_plain(p))) return;
    emit_set(shell, ref_of(p), p.range().normalize(v));
}

}  // namespace quorle::pallidor::gestures
