// The two LFO shapes of the modulation effects (Chorus, Flanger), as functions of a phase in
// turns, one value at a time or four lanes at once (the same value in either form). Pure; safe
// on any thread.
#pragma once

#include <cmath>
#include <numbers>

#include "kestrune/src/effects/delay/lanes.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"

namespace kestrune::effects::chorus {

// sin(2 pi phase). A single value comes from libm (cheaper than a vector of four); several at
// once come from delay::sine_turns, which agrees with it to about 1e-6.
[[nodiscard]] inline float lfo_sine(float phase) noexcept { return std::sin(2.0f * std::numbers::pi_v<float> * phase); }

// A triangle in phase with the sine: +1 at a quarter turn, -1 at three quarters.
[[nodiscard]] inline float lfo_triangle(float phase) noexcept {
    const float f = phase - std::floor(phase);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

// lfo_triangle per lane.
[[nodiscard]] inline delay::Lanes lfo_triangle_lanes(delay::Lanes phase) noexcept {
    const delay::Lanes f = phase - delay::lanes_floor(phase);
    const delay::Lanes four_f = 4.0f * f;
    return f < delay::splat(0.25f) ? four_f : (f < delay::splat(0.75f) ? 2.0f - four_f : four_f - 4.0f);
}

// Sine at morph 0, triangle at morph 1, a linear blend in between.
[[nodiscard]] inline float lfo_morph(float phase, float morph) noexcept {
    if (morph <= 0.0f) return lfo_sine(phase);
    if (morph >= 1.0f) return lfo_triangle(phase);
    return morph * lfo_triangle(phase) + (1.0f - morph) * lfo_sine(phase);
}

}  // namespace kestrune::effects::chorus
