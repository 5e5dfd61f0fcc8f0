// HallNet: the Hall reverb: a feedback delay network of eight slowly modulated lines with
// prime lengths, mixed by an 8 x 8 Hadamard matrix, fed through four all-pass diffusers per
// channel.
//
// Real-time rules: `hall_net_new` allocates; tick and reset never allocate, lock or throw.
// Pure apart from the net passed in: the editor's reverb display runs its own.
#pragma once

#include <array>
#include <cstddef>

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

struct HallNet {
    std::array<delay::DelayLine, kHallLines> lines;  // D_k + ceil(0.00025 rate) + 4 samples
    std::array<std::size_t, kHallLines> delays{};    // D_k, prime
    std::array<Allpass, kHallDiffusers> diffusers_l;  // processing order, gain 0.6
    std::array<Allpass, kHallDiffusers> diffusers_r;
    std::array<float, kHallLines> lp{};               // damping memories
    std::array<CombCoefs, kHallLines> coefs{};
    std::array<RotationOsc, kHallLines> lfos{};
    float depth = 0.0f;  // modulation depth, samples
    float gain = 0.0f;
};

// The smallest prime that is at least n (2 for n <= 2).
[[nodiscard]] std::size_t next_prime(std::size_t n) noexcept;

[[nodiscard]] HallNet hall_net_new(float rate);

// Clears every line (lines and diffusers) and the damping memories; coefficients, delays and
// oscillators stay.
void hall_net_reset(HallNet& net) noexcept;

// One sample of input pair (a, b); returns (h_1, h_2) times the net's gain.
StereoSample hall_net_tick(HallNet& net, float a, float b) noexcept;

}  // namespace kestrune::effects::reverb
