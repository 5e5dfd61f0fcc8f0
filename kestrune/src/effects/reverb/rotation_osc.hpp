// RotationOsc: a sine/cosine pair advanced by a fixed rotation per sample (no sine per sample),
// renormalised every 4096 steps so that its amplitude does not drift. Allocates nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kestrune::effects::reverb {

inline constexpr std::uint32_t kOscRenormSteps = 4096;

struct RotationOsc {
    float s = 0.0f;
    float c = 1.0f;
    float sin_step = 0.0f;
    float cos_step = 1.0f;
    std::uint32_t counter = 0;
};

// Starts at angle `start_rad` and turns at `freq_hz` for `rate`.
[[nodiscard]] inline RotationOsc rotation_osc_new(float start_rad, float freq_hz, float rate) noexcept {
    const float step = 2.0f * std::numbers::pi_v<float> * freq_hz / rate;
    return RotationOsc{std::sin(start_rad), std::cos(start_rad), std::sin(step), std::cos(step), 0};
}

inline void rotation_osc_step(RotationOsc& o) noexcept {
    const float s = o.c * o.sin_step + o.s * o.cos_step;
    const float c = o.c * o.cos_step - o.s * o.sin_step;
    o.s = s;
    o.c = c;
    if (++o.counter >= kOscRenormSteps) {
        o.counter = 0;
        const float len = std::sqrt(s * s + c * c);
        if (len > 0.0f && std::isfinite(len)) {
            o.s = s / len;
            o.c = c / len;
        }
    }
}

}  // namespace kestrune::effects::reverb
