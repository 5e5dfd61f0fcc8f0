// What controls read of a parameter before they emit a gesture: references, the unmodulated
// values (before any host modulation offset; every comparison of the emitters uses them), the
// float snap and the variant rule of the enumerations the editor edits. GUI thread; values are
// the parameters' relaxed atomic loads.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/params/param.hpp"

namespace quorle::pallidor::gestures {

using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::FloatParam;
using bridge::params::IntParam;
using bridge::params::ParamKind;
using bridge::params::ParamRef;

ParamRef ref_of(FloatParam& p) noexcept;
// Tagged Int, or Enum for an enumeration.
ParamRef ref_of(IntParam& p) noexcept;
ParamRef ref_of(BoolParam& p) noexcept;

// ---- unmodulated values: the one place that knows how to read them ----
float unmodulated_plain(const FloatParam& p) noexcept;
std::int32_t unmodulated_plain(const IntParam& p) noexcept;
bool unmodulated_plain(const BoolParam& p) noexcept;
float unmodulated_normalized(const FloatParam& p) noexcept;
float unmodulated_normalized(const IntParam& p) noexcept;
// What a control shows: the current value with the host's modulation, normalized.
float current_normalized(const bridge::params::Param& p) noexcept;

// The parameter's step size; none for a continuous parameter (the bridge's float parameters
// carry no step today, so this is always none).
std::optional<float> float_step(const FloatParam& p) noexcept;
// round(plain / step) x step clamped to the range; the plain value itself without a step.
float snap_plain(const FloatParam& p, float plain, std::optional<float> step) noexcept;
// unnormalize(x), snapped when the parameter has a step size.
float snap_normalized(const FloatParam& p, float x) noexcept;

// The variant an integer index selects: the index itself when it names a variant, else the
// first variant (the tempo-division choice counts every unknown index as its free rate).
std::int32_t variant_of(const EnumParam& p, std::int32_t index) noexcept;

}  // namespace quorle::pallidor::gestures
