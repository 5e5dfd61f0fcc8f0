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

// The Fold curve takes the drive scaled from 1..20 to 1..8; the others take it as it is.
inline constexpr float kFoldDriveScale = 7.0f / 19.0f;
inline float shape_drive(DistShape shape, float drive) noexcept {
    return shape == DistShape::Fold ? 1.0f + (drive - 1.0f) * kFoldDriveScale : drive;
}

// The curve's value at the bias alone, subtracted so that every curve passes through 0.
float shape_offset(DistShape shape, float bias) noexcept;

// The Soft curve's antiderivative ln(cosh v) + ln 2, written as |v| + log1p(exp(-2|v|)) so that
// it cannot overflow; and the step at or below which the Soft curve takes tanh of the midpoint.
inline constexpr float kSoftSmallStep = 0.001f;

inline float soft_antiderivative(float v) noexcept {
    const float a = std::fabs(v);
    return a + std::log1p(std::exp(-2.0f * a));
}

}  // namespace kestrune::effects::distortion
