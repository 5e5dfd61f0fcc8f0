// The EQ effect: five bands in series in double precision, each fading in or out over 10 ms
// when it becomes active or inactive, mixed with the dry signal.
//
// Real-time rules: process_eq and eq_reset run on the audio thread; they allocate nothing and
// never throw. Bands are redesigned only when the settings change.
#pragma once

#include <array>
#include <cstddef>

#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/effects/eq/eq_bands.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::eq {

// The states are ordered left, right per state so that the effect runs both channels as the
// two lanes of one vector.
struct EqBandState {
    EqBand key;  // the band as last designed; kind None when the slot holds no filter
    BiquadCoeffs left{0.0, 0.0, 0.0, 0.0, 0.0};
    BiquadCoeffs right{0.0, 0.0, 0.0, 0.0, 0.0};  // always equal to left
    alignas(16) double left_s1 = 0.0;
    double right_s1 = 0.0;
    double left_s2 = 0.0;
    double right_s2 = 0.0;
    double fade = 0.0;        // how much of the band is applied, 0..1
    bool fading_out = false;  // reported inactive and fading out
};

struct EqState {
    bool settings_valid = false;  // `settings` holds an earlier sample's values
    EqSettings settings;
    std::array<EqBandState, kEqBandCount> bands{};
    double fade_step = 0.0;  // 1 / max(0.01 x rate, 1): a 10 ms fade
    float sample_rate = 0.0f;
};

inline constexpr double kEqFadeTimeS = 0.01;
inline constexpr double kEqInputLimit = 100.0;

EqState eq_state_new(float sample_rate) noexcept;

// Cache invalid, every band slot empty; the rate-derived fade step stays.
void eq_reset(EqState& s) noexcept;

StereoSample process_eq(EqState& s, StereoSample in, const FxFrame& frame) noexcept;

// n samples with one frame: exactly what n calls of process_eq would give. The settings and the
// mix are read once; with no band holding a filter (none active, none fading) the input
// only passes the input clamp.
void process_eq_run(EqState& s, const FxFrame& frame, const StereoSample* in, StereoSample* out,
                    std::size_t n) noexcept;

}  // namespace kestrune::effects::eq
