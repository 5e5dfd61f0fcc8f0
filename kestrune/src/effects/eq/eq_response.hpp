// The EQ's summed gain at a frequency, from the same band designs the effect runs, evaluated
// exactly from each biquad's coefficients. Pure; any thread (the editor's EQ display draws its
// curve with it).
#pragma once

#include "kestrune/src/effects/eq/biquad.hpp"
#include "kestrune/src/effects/eq/eq_bands.hpp"

namespace kestrune::effects::eq {

// |H(e^jw)|^2 of one biquad at phi = sin^2(w / 2), at least 1e-24.
[[nodiscard]] double biquad_power(const BiquadCoeffs& c, double phi) noexcept;

// The sum over the active bands of eq_bands(settings) of 10 log10 |H|^2 at `freq_hz`, each band
// designed with design_band at `sample_rate`; -0 dB with no active band.
[[nodiscard]] float eq_response_db(const EqSettings& settings, float freq_hz, float sample_rate) noexcept;

}  // namespace kestrune::effects::eq
