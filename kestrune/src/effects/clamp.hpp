// A clamp that is defined for every input, for use on the audio thread (no allocation, no
// exceptions). std::clamp is undefined when lo > hi, which happens with rate-derived upper
// bounds at very low sample rates (for example 0.45 x rate below 20 Hz); never use it there.
#pragma once

namespace kestrune::effects {

// clamp_safe(x, lo, hi) = min(max(x, lo), hi), with these rules:
// - a NaN x gives lo (then hi when lo > hi), so a NaN never passes through;
// - when lo > hi the result is hi (the upper bound wins), never UB;
// - a NaN bound is ignored (that side does not clamp).
template <typename T>
constexpr T clamp_safe(T x, T lo, T hi) noexcept {
    const T m = (x > lo || lo != lo) ? x : lo;  // NaN x fails the comparison and takes lo
    return (m < hi || hi != hi) ? m : hi;
}

// max(x, lo) that turns a NaN x into lo (the semantics the engine's formulas rely on).
template <typename T>
constexpr T max_safe(T x, T lo) noexcept {
    return (x > lo || lo != lo) ? x : lo;
}

// min(x, hi) that turns a NaN x into hi.
template <typename T>
constexpr T min_safe(T x, T hi) noexcept {
    return (x < hi || hi != hi) ? x : hi;
}

}  // namespace kestrune::effects

#include <cmath>

namespace kestrune::effects {

// v when it is a normal finite number, else 0 (subnormal, infinite and NaN values become 0):
// what is written into filter memories so that nothing non-finite circulates.
inline float flush_normal(float v) noexcept { return std::isnormal(v) ? v : 0.0f; }

// v when finite, else 0.
inline float finite_or_zero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }
inline double finite_or_zero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

}  // namespace kestrune::effects
