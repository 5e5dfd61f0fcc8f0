// The preset-modified test behind the preset bar's "*": does the live sound differ from a
// preset's edit list? GUI thread; reads parameter values without writing them.
#pragma once

#include <span>

#include "kestrune/src/params/param_edit.hpp"

namespace quorle::pallidor::shell {

// Largest difference of normalized values that still counts as equal.
inline constexpr float kPresetValueTolerance = 0.0001f;

// True when some edit, snapped to its parameter's steps, differs from the parameter's current
// unmodulated normalized value by more than the tolerance. An empty list differs from nothing.
bool differs_from_preset(std::span<const kestrune::params::ParamEdit> edits) noexcept;

}  // namespace quorle::pallidor::shell
