// RoomNet: the Room reverb: eight parallel damped combs and four series all-passes per
// channel, the right side's lengths 23 samples (at 44.1 kHz) longer than the left.
//
// Layout: the sixteen combs are rings in one buffer with their per-comb values side by side,
// left and right paired, so that one sample's comb arithmetic runs as a few vector operations;
// the eight all-passes share a second buffer the same way. A run works on spans of eight
// consecutive samples of one ring ("rows") wherever nothing is serial in time (reads, writes,
// comb sums, the all-pass chains) and turns the combs' rows into one vector per sample only
// for their damping recurrence.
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

// Rings of one power-of-two length (at least kRingMinLength) sharing one write position, each
// ring a plain array followed by a mirror: ring k holds time t at
// memory[first + k stride + (t & mask)], and its kRingMirror samples after mask + 1 repeat its
// first kRingMirror. Any span of up to kRingMirror consecutive times from a masked position is
// then one contiguous piece of memory: a run reads and writes each ring eight times at a time
// with plain vector loads and stores. Ring i reads its sample `delay[i]` back at time
// (pos - delay[i]) & mask before this sample's push at time pos & mask; pos runs freely and
// wraps at 2^32, a multiple of every ring length.
inline constexpr std::size_t kRingMirror = 40;     // samples: a run of kRoomRunMax from any alignment
inline constexpr std::size_t kRingMinLength = 64;  // samples, so that the mirror repeats the ring only

template <std::size_t Lanes>
struct MirroredRings {
    // Lanes x stride samples from memory[first] on: `first` puts ring 0 on a 32-byte boundary
    // (a copy keeps `first` and stays correct, only perhaps not aligned).
    std::vector<float> memory;
    std::uint32_t first = 0;
    std::uint32_t stride = 0;  // mask + 1 + kRingMirror, a multiple of 8
    std::uint32_t mask = 0;    // ring length - 1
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
    MirroredRings<kRoomBankWidth> comb_rings;         // left k lane 2k, right k lane 2k + 1
    MirroredRings<2 * kRoomAllpasses> allpass_rings;  // the same pairing, processing order
    CombBank bank;  // the coefficients above, copied by room_net_set_coefs, and the comb memories
    float gain = 0.0f;
    // The shortest comb or all-pass delay, samples: a run of at most this many samples reads
    // nothing written within it.
    std::uint32_t run_limit = 0;
};

inline constexpr std::size_t kRoomRunMax = 32;  // samples room_net_run takes at once

[[nodiscard]] RoomNet room_net_new(float rate);

// Clears every line and comb memory; coefficients, delays and gain stay.
void room_net_reset(RoomNet& net) noexcept;

// Takes comb_coefs_l and comb_coefs_r into the bank; call after changing them.
void room_net_set_coefs(RoomNet& net) noexcept;

// One sample of input pair (a, b); returns the two outputs times the net's gain.
StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept;

// room_net_tick over n consecutive input pairs (a[i], b[i]) -> (out_l[i], out_r[i]), exactly
// what n calls give. A run no longer than kRoomRunMax and the shortest delay reads every line
// before writing any, so the comb and all-pass reads of the whole run overlap and only the
// combs' damping memories stay serial; longer runs (or very low rates) go sample by sample.
void room_net_run(RoomNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept;

}  // namespace kestrune::effects::reverb
