// The two LFO shapes of the modulation effects (Chorus, Flanger), as functions of a phase in
// turns. Pure; safe on any thread.
#pragma once

#include <cmath>
#include <numbers>

namespace kestrune::effects::chorus {

// sin(2 pi phase).
[[nodiscard]] inline float lfo_sine(float phase) noexcept {
    return std::sin(2.0f * std::numbers::pi_v<float> * phase);
}

// A triangle in phase with the sine: +1 at a quarter turn, -1 at three quarters.
[[nodiscard]] inline float lfo_triangle(float phase) noexcept {
    const float f = phase - std::floor(phase);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

// Sine at morph 0, triangle at morph 1, a linear blend in between.
[[nodiscard]] inline float lfo_morph(float phase, float morph) noexcept {
    if (morph <= 0.0f) return lfo_sine(phase);
    if (morph >= 1.0f) return lfo_triangle(phase);
    return morph * lfo_triangle(phase) + (1.0f - morph) * lfo_sine(phase);
}

}  // namespace kestrune::effects::chorus
