// Deterministic randomness of the organ: a SplitMix64 output function for everything drawn
// when the engine is built (wheel phases and levels, contact travels) and a xorshift32 step
// for what is drawn while playing (contact jitter and bounces). Fixed seeds make every
// instance sound alike from its first sample.
//
// Real time: pure functions, safe on any thread.
#pragma once

#include <cstdint>

namespace kestrune::synthesis::quorle {

// The eight ASCII bytes "TRAMVELK" read as a little-endian 64-bit integer.
inline constexpr std::uint64_t kTonewheelSeed = 0x4B4C45564D415254ull;

// SplitMix64's output function with its published constants, all arithmetic on unsigned
// 64 bits (wrapping by definition).
constexpr std::uint64_t wheel_hash(std::uint64_t x) noexcept {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The upper 53 bits of a hash as a double in [0, 1).
constexpr double hash_unit(std::uint64_t h) noexcept { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// One xorshift32 step (13, 17, 5).
constexpr std::uint32_t xorshift32(std::uint32_t x) noexcept {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace kestrune::synthesis::quorle
