// The magnitude response of the state-variable filter as svf_tick runs it: its trapezoidal
// integrators make it the bilinear transform of the analog section 1 / (s^2 + k s + 1) (and its
// band, high and notch siblings) with the cutoff prewarped, so the response at f is the analog
// one at B = tan(pi f / rate) / tan(pi fc / rate). Pure; any thread (the editor's filter display
// draws the Filter effect's curve with it).
#pragma once

#include <cstdint>

namespace kestrune::effects::filter {

// |H| of mode 0 Lowpass, 1 Highpass, 2 Bandpass (the unscaled band output, 1/k at the cutoff),
// 3 Notch, any other Lowpass, for the cutoff, resonance and rate exactly as svf_tick holds them.
// A frequency at or above half the rate gives the response at Nyquist.
[[nodiscard]] float svf_magnitude(std::uint8_t mode, float cutoff_hz, float resonance, float freq_hz,
                                  float sample_rate) noexcept;

// The same for a damping k given directly (the Distortion's Butterworth sections use k = sqrt 2).
[[nodiscard]] float svf_magnitude_damped(std::uint8_t mode, float cutoff_hz, float k, float freq_hz,
                                         float sample_rate) noexcept;

}  // namespace kestrune::effects::filter
