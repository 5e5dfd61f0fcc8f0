// The Distortion's curves with first-order antiderivative anti-aliasing: the mean of the curve
// over the step from x_prev to x. Pure; audio thread; no allocation.
#pragma once

#include <cstdint>

namespace kestrune::effects::distortion {

// DistShape variant numbers.
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };

// Soft: tanh; Hard: clamp to -1..1; Fold: sin(pi v / 2).
float waveshape(DistShape shape, float x, float x_prev) noexcept;

}  // namespace kestrune::effects::distortion
