#include "pallidor/src/gestures/set_emitters.hpp"

#include <cmath>

namespace quorle::pallidor::gestures {

void set_float_normalized(GestureShell& shell, FloatParam& p, float x) {
    if (!std::isfinite(x)) return;
    const float plain = snap_normalized(p, x);
    const float current = unmodulated_plain(p);
    if (plain == current) return;
    // On a skewed range unnormalize(normalize(v)) can land an ulp off v: a target that is the
    // current value's own normalized form, or that normalizes to it, is no change.
    const float current_normalized = p.range().normalize(current);
    const float target = p.range().normalize(plain);
    if (x == current_normalized || target == current_normalized) return;
    emit_set(shell, ref_of(p), target);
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
