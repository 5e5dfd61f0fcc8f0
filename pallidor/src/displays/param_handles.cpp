/*
 * Turns a handle's presses, drags and releases into parameter edits. A press opens the edits and
 * stores the starting values that later drag calls fall back on, so opening has to come before
 * moving.
 */
#include "pallidor/src/displays/param_handles.hpp"

#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/gestures/set_emitters.hpp"

namespace quorle::pallidor::displays {

void set_handle_param(GestureShell& shell, FloatParam& p, float plain) {
    gestures::set_float_if_changed(shell, p, p.range().normalize(plain));
}

void set_handle_normalized(GestureShell& shell, FloatParam& p, float normalized) {
    gestures::set_float_if_changed(shell, p, normalized);
}

void set_handle_axis(GestureShell& shell, const HandleEdits& edits, std::size_t slot, FloatParam& p, bool moved,
                     float plain) {
    // A slot past the array has no stored start, so an unmoved axis there sends nothing.
    if (moved)
        set_handle_param(shell, p, plain);
    else if (slot < kMaxHandleParams)
        set_handle_normalized(shell, p, edits.start[slot]);
}

void open_handle_edits(HandleEdits& edits, std::span<FloatParam* const> params, GestureShell& shell) {
    for (std::size_t i = 0; i < params.size() && i < kMaxHandleParams; ++i) {
        // A null entry is skipped but keeps its slot, so start[1] still belongs to the second
        // parameter.
        if (!params[i]) continue;
        edits.open[i].begin(shell, gestures::ref_of(*params[i]));
        edits.start[i] = gestures::unmodulated_normalized(*params[i]);
    }
}

void close_handle_edits(HandleEdits& edits, GestureShell& shell) {
    for (gestures::OpenEdit& e : edits.open) e.end(shell);
}

void reset_handle_params(std::span<FloatParam* const> params, GestureShell& shell) {
    for (FloatParam* p : params) {
        if (p) gestures::reset_float_to_default(shell, *p);
    }
}

}  // namespace quorle::pallidor::displays
