// RoomNet: the Room reverb: eight parallel damped combs and four series all-passes per
// channel, the right side's lengths 23 samples (at 44.1 kHz) longer than the left.
//
// Real-time rules: `room_net_new` allocates; tick and reset never allocate, lock or throw.
// Pure apart from the net passed in: the editor's reverb display runs its own.
#pragma once

#include <array>
#include <cstddef>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::reverb {

inline constexpr float kRoomReferenceRate = 44100.0f;  // Hz, the rate the Room lengths are given at
inline constexpr std::size_t kRoomCombs = 8;
inline constexpr std::size_t kRoomAllpasses = 4;

struct Comb {
    delay::DelayLine line;  // delay + 4 samples
    std::size_t delay = 0;  // samples
    float store = 0.0f;     // damping memory
};

struct RoomAllpass {
    delay::DelayLine line;
    std::size_t delay = 0;
};

struct CombCoefs {
    float gain = 0.0f;
    float mix = 0.0f;
    float damp = 0.0f;
};

struct RoomNet {
    std::array<Comb, kRoomCombs> combs_l;
    std::array<Comb, kRoomCombs> combs_r;
    std::array<RoomAllpass, kRoomAllpasses> allpasses_l;  // processing order
    std::array<RoomAllpass, kRoomAllpasses> allpasses_r;
    std::array<CombCoefs, kRoomCombs> comb_coefs_l{};
    std::array<CombCoefs, kRoomCombs> comb_coefs_r{};
    float gain = 0.0f;
};

[[nodiscard]] RoomNet room_net_new(float rate);

// Clears every line and comb memory; coefficients, delays and gain stay.
void room_net_reset(RoomNet& net) noexcept;

// One sample of input pair (a, b); returns the two outputs times the net's gain.
StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept;

}  // namespace kestrune::effects::reverb
