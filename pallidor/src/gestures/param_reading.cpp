#include "pallidor/src/gestures/param_reading.hpp"

#include <cmath>

namespace quorle::pallidor::gestures {

ParamRef ref_of(FloatParam& p) noexcept { return {ParamKind::Float, &p}; }
ParamRef ref_of(IntParam& p) noexcept { return {p.kind(), &p}; }
ParamRef ref_of(BoolParam& p) noexcept { return {ParamKind::Bool, &p}; }

float unmodulated_plain(const FloatParam& p) noexcept { return p.unmodulated_plain_value(); }
std::int32_t unmodulated_plain(const IntParam& p) noexcept { return p.unmodulated_plain_value(); }
bool unmodulated_plain(const BoolParam& p) noexcept { return p.unmodulated_plain_value(); }

float current_normalized(const bridge::params::Param& p) noexcept { return p.modulated_normalized_value(); }

float unmodulated_normalized(const FloatParam& p) noexcept { return p.range().normalize(unmodulated_plain(p)); }
float unmodulated_normalized(const IntParam& p) noexcept { return p.range().normalize(unmodulated_plain(p)); }

std::optional<float> float_step(const FloatParam&) noexcept { return std::nullopt; }

float snap_plain(const FloatParam& p, float plain, std::optional<float> step) noexcept {
    if (!step || !(*step > 0.0f) || !std::isfinite(*step)) return plain;
    return p.range().clamp(std::round(plain / *step) * *step);
}

float snap_normalized(const FloatParam& p, float x) noexcept {
    return snap_plain(p, p.range().unnormalize(x), float_step(p));
}

std::int32_t variant_of(const EnumParam& p, std::int32_t index) noexcept {
    const auto count = static_cast<std::int32_t>(p.variants().size());
    return index >= 0 && index < count ? index : 0;
}

}  // namespace quorle::pallidor::gestures
