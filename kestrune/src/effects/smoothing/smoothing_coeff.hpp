// The one-pole coefficient of the engine's 5 ms smoothing time constant.
// Pure; safe on any thread.
#pragma once

namespace kestrune::effects::smoothing {

inline constexpr float kSmoothingTimeS = 0.005f;

// 1 - exp(-1 / (max(rate, 1) x 0.005)); a rate that is 0, negative, infinite or NaN is
// treated as 48,000 Hz (1 - exp(-1/240)).
float smoothing_coeff(float sample_rate) noexcept;

}  // namespace kestrune::effects::smoothing
