// The Distortion's curves with first-order antiderivative anti-aliasing: the mean of the curve
// over the step from x_prev to x. Pure; audio thread; no allocation.
#pragma once

#include <cstdint>

namespace kestrune::effects::distortion {

// DistShape variant numbers.
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };

// Soft: tanh; Hard: clamp to -1..1; Fold: sin(pi v / 2).
float waveshape(DistShape shape, float x, float x_prev) noexcept;

// The Soft curve's antiderivative ln(cosh v) + ln 2, and the Soft waveshape with both
// antiderivative values given (a caller that keeps F of its previous input computes one new value
// per call instead of two; the result equals waveshape(Soft, x, x_prev)).
float soft_antiderivative(float v) noexcept;
float soft_mean(float x, float x_prev, float f_x, float f_prev) noexcept;

}  // namespace kestrune::effects::distortion
