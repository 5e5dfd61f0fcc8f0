#include "pallidor/src/gestures/reset_emitters.hpp"

namespace quorle::pallidor::gestures {

void reset_float_to_default(GestureShell& shell, FloatParam& p) {
    const ParamRef ref = ref_of(p);
    emit_begin(shell, ref);
    // Through the range and back, so the default lands where the parameter can sit.
    const float d = snap_normalized(p, p.range().normalize(p.default_plain()));
    if (d != unmodulated_plain(p)) emit_set(shell, ref, p.range().normalize(d));
    emit_end(shell, ref);
}

void reset_int_to_default(GestureShell& shell, IntParam& p) {
    const ParamRef ref = ref_of(p);
    emit_begin(shell, ref);
    const std::int32_t d = p.range().unnormalize(p.range().normalize(p.default_plain()));
    if (d != unmodulated_plain(p)) emit_set(shell, ref, p.range().normalize(d));
    emit_end(shell, ref);
}

void reset_enum_to_default(GestureShell& shell, EnumParam& p) {
    const ParamRef ref = ref_of(p);
    emit_begin(shell, ref);
    const std::int32_t d = variant_of(p, p.range().unnormalize(p.range().normalize(p.default_plain())));
    if (d != variant_of(p, unmodulated_plain(p))) emit_set(shell, ref, p.range().normalize(d));
    emit_end(shell, ref);
}

}  // namespace quorle::pallidor::gestures
