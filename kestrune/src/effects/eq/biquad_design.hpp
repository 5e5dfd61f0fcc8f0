// Second-order band designs: the audio-EQ cookbook (design_biquad) and magnitude-matched
// designs that follow the analog response up to Nyquist (design_band, matched_shelf).
// All pure functions of their arguments, in double precision; callable from the audio thread
// (no allocation, no exceptions) and from the editor's EQ display.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrune/src/effects/eq/biquad.hpp"

namespace kestrune::effects::eq {

// -1 (kEqBandNone) marks an inactive band.
enum class EqBandKind : std::int32_t { None = -1, LowCut = 0, LowShelf = 1, Peak = 2, HighShelf = 3, HighCut = 4 };

struct EqBand {
    EqBandKind kind = EqBandKind::None;
    float freq = 0.0f;     // corner or centre frequency, Hz
    float gain_db = 0.0f;  // shelf or peak gain (the cuts ignore it)
    float q = 0.0f;        // peak quality (the peak only)
};

inline constexpr double kDesignMinFreqHz = 10.0;
inline constexpr double kDesignMaxFreqRatio = 0.49;  // of the sample rate

// Cookbook design. The frequency is held to 10 Hz .. 0.49 x rate. Below a rate of 20.41 Hz that
// range is empty and the upper bound wins; a rate that is not finite or not above 0 gives the
// identity filter.
BiquadCoeffs design_biquad(const EqBand& band, float sample_rate) noexcept;

// Matched design for the peak, the shelves and the high cut (the low cut is the cookbook one);
// falls back to design_biquad when the matched design is impossible or not finite.
BiquadCoeffs design_band(const EqBand& band, float sample_rate) noexcept;

// Matched shelf of `gain_db` at `freq_hz`; nothing when the design is impossible.
std::optional<BiquadCoeffs> matched_shelf(float freq_hz, float gain_db, float sample_rate, bool high) noexcept;

}  // namespace kestrune::effects::eq
