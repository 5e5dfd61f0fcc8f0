// PlateNet: the Plate reverb: four input diffusers, then the figure-of-eight tank of two
// TankHalf feeding each other with quadrature-modulated all-passes, read by fourteen output
// taps.
//
// Real-time rules: `plate_net_new` allocates; tick and reset never allocate, lock or throw.
// Pure apart from the net passed in: the editor's reverb display runs its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/reverb/allpass.hpp"
#include "kestrune/src/effects/reverb/rotation_osc.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::reverb {

inline constexpr std::size_t kPlateDiffusers = 4;
inline constexpr std::size_t kPlateTaps = 14;    // 0..6 left, 7..13 right
inline constexpr float kPlateExcursion = 16.0f;  // all-pass modulation depth, samples at 29,761 Hz

// Which line of which tank half an output tap reads.
enum class TapLine : std::uint8_t { ALine1, AAp, ALine2, BLine1, BAp, BLine2 };

struct PlateTap {
    TapLine line = TapLine::ALine1;
    std::size_t delay = 0;  // age read, samples
    float sign = 1.0f;
};

struct PlateNet {
    std::array<Allpass, kPlateDiffusers> diffusers;  // processing order
    delay::TankHalf tank_a;
    delay::TankHalf tank_b;
    std::array<PlateTap, kPlateTaps> taps{};
    // Per tap, n - 1 - min(delay, n - 1) for its line of n samples: where the tap sits after
    // the line's write position (wrapped once at most).
    std::array<std::size_t, kPlateTaps> tap_offsets{};
    delay::DecayParams tank_params{};
    float decay = 0.0f;  // cross-feed gain between the halves
    RotationOsc lfo{};
    float excursion = 0.0f;  // samples
    float gain = 0.0f;
};

[[nodiscard]] PlateNet plate_net_new(float rate);

// Clears every line (diffusers and both halves) and the halves' damping memories and outputs;
// coefficients, delays, oscillator and taps stay.
void plate_net_reset(PlateNet& net) noexcept;

// One sample of input pair (a, b); returns the tap sums times 0.6 x the net's gain.
StereoSample plate_net_tick(PlateNet& net, float a, float b) noexcept;

// plate_net_tick over n consecutive input pairs (a[i], b[i]) -> (out_l[i], out_r[i]), exactly
// what n calls give.
void plate_net_run(PlateNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept;

}  // namespace kestrune::effects::reverb
