// HallNet: the Hall reverb: a feedback delay network of eight slowly modulated lines with
// prime lengths, mixed by an 8 x 8 Hadamard matrix, fed through four all-pass diffusers per
// channel.
//
// Real-time rules: `hall_net_new` allocates; tick and reset never allocate, lock or throw.
// Pure apart from the net passed in: the editor's reverb display runs its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/reverb/allpass.hpp"
#include "kestrune/src/effects/reverb/room_net.hpp"
#include "kestrune/src/effects/reverb/rotation_osc.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::reverb {

inline constexpr float kHallReferenceRate = 44100.0f;  // Hz, the rate the Hall lengths are given at
inline constexpr std::size_t kHallLines = 8;
inline constexpr std::size_t kHallDiffusers = 4;
inline constexpr float kHallDepthS = 0.00025f;  // line modulation depth, s

// The eight line oscillators side by side (each a RotationOsc; they rotate together, so one
// counter serves all).
struct HallLfos {
    alignas(32) std::array<float, kHallLines> s{};
    alignas(32) std::array<float, kHallLines> c{};
    alignas(32) std::array<float, kHallLines> sin_step{};
    alignas(32) std::array<float, kHallLines> cos_step{};
    std::uint32_t counter = 0;
};

struct HallNet {
    std::array<delay::DelayLine, kHallLines> lines;   // D_k + ceil(0.00025 rate) + 4 samples
    std::array<std::size_t, kHallLines> delays{};     // D_k, prime
    std::array<Allpass, kHallDiffusers> diffusers_l;  // processing order, gain 0.6
    std::array<Allpass, kHallDiffusers> diffusers_r;
    std::array<float, kHallLines> lp{};  // damping memories
    std::array<CombCoefs, kHallLines> coefs{};
    // coefs again, one array per value (hall_net_set_coefs copies them), for the per-sample loop.
    alignas(32) std::array<float, kHallLines> lane_gain{};
    alignas(32) std::array<float, kHallLines> lane_mix{};
    alignas(32) std::array<float, kHallLines> lane_damp{};
    HallLfos lfos;
    alignas(32) std::array<float, kHallLines> lane_delay{};  // D_k as floats
    alignas(32) std::array<float, kHallLines> read_limit{};  // length - 3 of each line
    float depth = 0.0f;                                      // modulation depth, samples
    float gain = 0.0f;
};

// The smallest prime that is at least n (2 for n <= 2).
[[nodiscard]] std::size_t next_prime(std::size_t n) noexcept;

[[nodiscard]] HallNet hall_net_new(float rate);

// Clears every line (lines and diffusers) and the damping memories; coefficients, delays and
// oscillators stay.
void hall_net_reset(HallNet& net) noexcept;

// Takes `coefs` into the per-sample arrays; call after changing them.
void hall_net_set_coefs(HallNet& net) noexcept;

// One sample of input pair (a, b); returns (h_1, h_2) times the net's gain.
StereoSample hall_net_tick(HallNet& net, float a, float b) noexcept;

// hall_net_tick over n consecutive input pairs (a[i], b[i]) -> (out_l[i], out_r[i]), exactly
// what n calls give, with the instruction set chosen once for the run.
void hall_net_run(HallNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept;

}  // namespace kestrune::effects::reverb
