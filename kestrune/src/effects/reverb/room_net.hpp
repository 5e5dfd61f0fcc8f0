// RoomNet: the Room reverb: eight parallel damped combs and four series all-passes per
// channel, the right side's lengths 23 samples (at 44.1 kHz) longer than the left.
//
// Layout: the sixteen combs (left 0..7, right 8..15) are rings in one buffer with their
// per-comb values side by side, so that one sample's comb arithmetic runs as a few vector
// operations; the eight all-passes share a second buffer the same way.
//
// Real-time rules: `room_net_new` allocates; tick and reset never allocate, lock or throw.
// Pure apart from the net passed in: the editor's reverb display runs its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::reverb {

inline constexpr float kRoomReferenceRate = 44100.0f;  // Hz, the rate the Room lengths are given at
inline constexpr std::size_t kRoomCombs = 8;
inline constexpr std::size_t kRoomAllpasses = 4;
inline constexpr std::size_t kRoomBankWidth = 2 * kRoomCombs;  // combs of both channels

struct Comb {
    std::size_t delay = 0;  // samples; its ring holds delay + 4
};

struct RoomAllpass {
    std::size_t delay = 0;  // samples; its ring holds delay + 4
};

struct CombCoefs {
    float gain = 0.0f;
    float mix = 0.0f;
    float damp = 0.0f;
};

// Rings laid end to end in one buffer: ring i spans [start[i], end[i]). Its next write is at
// write_at[i] and the sample `delay` back (read before the push) at read_at[i], both indices
// into memory that advance together and wrap from end to start; read_offset is where read_at
// sits relative to start when write_at is at start (length - min(delay, length), wrapped once).
template <std::size_t N>
struct RingBank {
    std::vector<float> memory;
    alignas(32) std::array<std::uint32_t, N> start{};
    alignas(32) std::array<std::uint32_t, N> end{};
    alignas(32) std::array<std::uint32_t, N> write_at{};
    alignas(32) std::array<std::uint32_t, N> read_at{};
    alignas(32) std::array<std::uint32_t, N> read_offset{};
};

// The per-comb values of all sixteen combs, in bank order.
struct alignas(32) CombBank {
    std::array<float, kRoomBankWidth> gain{};
    std::array<float, kRoomBankWidth> mix{};
    std::array<float, kRoomBankWidth> damp{};
    std::array<float, kRoomBankWidth> store{};  // damping memories
};

struct RoomNet {
    std::array<Comb, kRoomCombs> combs_l;
    std::array<Comb, kRoomCombs> combs_r;
    std::array<RoomAllpass, kRoomAllpasses> allpasses_l;  // processing order
    std::array<RoomAllpass, kRoomAllpasses> allpasses_r;
    std::array<CombCoefs, kRoomCombs> comb_coefs_l{};
    std::array<CombCoefs, kRoomCombs> comb_coefs_r{};
    RingBank<kRoomBankWidth> comb_rings;                 // combs_l then combs_r
    RingBank<2 * kRoomAllpasses> allpass_rings;          // allpasses_l then allpasses_r
    CombBank bank;  // the coefficients above, copied by room_net_set_coefs, and the comb memories
    float gain = 0.0f;
};

[[nodiscard]] RoomNet room_net_new(float rate);

// Clears every line and comb memory; coefficients, delays and gain stay.
void room_net_reset(RoomNet& net) noexcept;

// Takes comb_coefs_l and comb_coefs_r into the bank; call after changing them.
void room_net_set_coefs(RoomNet& net) noexcept;

// One sample of input pair (a, b); returns the two outputs times the net's gain.
StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept;

}  // namespace kestrune::effects::reverb
