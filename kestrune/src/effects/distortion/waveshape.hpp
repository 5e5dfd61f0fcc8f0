// The Distortion's curves with first-order antiderivative anti-aliasing: the mean of the curve
// over the step from x_prev to x. Pure; audio thread; no allocation.
#pragma once

#include <cmath>
#include <cstdint>

namespace kestrune::effects::distortion {

// DistShape variant numbers.
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };

// Soft: tanh; Hard: clamp to -1..1; Fold: sin(pi v / 2).
float waveshape(DistShape shape, float x, float x_prev) noexcept;

// The Soft curve's antiderivative ln(cosh v) + ln 2, and the Soft waveshape with both
// antiderivative values given (a caller that keeps F of its previous input computes one new value
// per call instead of two; the result equals waveshape(Soft, x, x_prev)).
// Inline: the Distortion calls both twice per sample and channel.
inline constexpr float kSoftSmallStep = 0.001f;

// Written as |v| + log1p(exp(-2|v|)) so that it cannot overflow.
inline float soft_antiderivative(float v) noexcept {
    const float a = std::fabs(v);
    return a + std::log1p(std::exp(-2.0f * a));
}

inline float soft_mean(float x, float x_prev, float f_x, float f_prev) noexcept {
    if (std::fabs(x - x_prev) <= kSoftSmallStep) return std::tanh((x + x_prev) / 2.0f);
    return (f_x - f_prev) / (x - x_prev);
}

}  // namespace kestrune::effects::distortion
