// eq_bands: the nine EQ settings become five band descriptions (low cut, low shelf, mid peak,
// high shelf, high cut), each active or not. Pure; used by the EQ effect and the editor's display.
#pragma once

#include <array>

#include "kestrune/src/effects/eq/biquad_design.hpp"

namespace kestrune::effects::eq {

// The nine EQ values of a frame, in frame order.
struct EqSettings {
    float low_cut = 0.0f;   // Hz
    float low_freq = 0.0f;  // Hz
    float low_gain = 0.0f;  // dB
    float mid_freq = 0.0f;  // Hz
    float mid_gain = 0.0f;  // dB
    float mid_q = 0.0f;
    float high_freq = 0.0f;  // Hz
    float high_gain = 0.0f;  // dB
    float high_cut = 0.0f;   // Hz
};

inline constexpr std::size_t kEqBandCount = 5;
inline constexpr float kEqCutOffLowHz = 20.0f;      // a low cut at or below this is off
inline constexpr float kEqCutOffHighHz = 20000.0f;  // a high cut at or above this is off
inline constexpr float kEqGainOffDb = 0.01f;        // a gain at or below this (absolute) is off
inline constexpr float kEqMaxGainDb = 30.0f;
inline constexpr float kEqMinQ = 0.1f;
inline constexpr float kEqMaxQ = 20.0f;

// Bands in the order low cut, low shelf, peak, high shelf, high cut; frequencies copied unclamped.
std::array<EqBand, kEqBandCount> eq_bands(const EqSettings& s) noexcept;

}  // namespace kestrune::effects::eq
