// RoomNet: the Room reverb: eight parallel damped combs and four series all-passes per
// channel, the right side's lengths 23 samples (at 44.1 kHz) longer than the left.
//
// Layout: the sixteen combs are rings in one interleaved buffer with their per-comb values
// side by side, left and right paired, so that one sample's comb arithmetic runs as a few
// vector operations; the eight all-passes share a second buffer the same way and run their
// four serial stages with the two channels as a pair of lanes.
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

// Rings of a power-of-two length (at least kRingBlock) sharing one write position, stored in
// blocks: block b holds, for each ring in turn, its kRingBlock samples of times
// b kRingBlock .. b kRingBlock + kRingBlock - 1. One sample's reads are one gather per eight
// rings, each ring's reads run through its own cache line like a plain ring, and the pushes go
// to fixed offsets from one address. Ring i reads its sample `delay[i]` back at time
// (pos - delay[i]) & mask before this sample's push at time pos & mask; pos runs freely and
// wraps at 2^32, a multiple of every ring length.
inline constexpr std::size_t kRingBlock = 16;  // samples of one ring per block (a cache line)

template <std::size_t Lanes>
struct InterleavedRings {
    std::vector<float> memory;  // (mask + 1) x Lanes samples, blocked as above
    std::uint32_t mask = 0;     // ring length - 1
    std::uint32_t pos = 0;
    alignas(32) std::array<std::uint32_t, Lanes> delay{};  // samples, each at most mask + 1
};

// The per-comb values of all sixteen combs, in lane order (left k in lane 2k, right k in
// lane 2k + 1).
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
    InterleavedRings<kRoomBankWidth> comb_rings;         // left k lane 2k, right k lane 2k + 1
    InterleavedRings<2 * kRoomAllpasses> allpass_rings;  // the same pairing, processing order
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
