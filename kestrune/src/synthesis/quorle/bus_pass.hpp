// The organ's dense per-sample pass over the wheels: the leakage sum and the bus signals of
// every division in motion, formed in one walk over the wheels so that their running sums
// (each kept in wheel order) advance side by side instead of one after the other.
//
// Real time: runs once per sample on the audio thread; no allocation, locks or math library.
#pragma once

#include <array>
#include <cstdint>

#include "kestrune/src/synthesis/quorle/division.hpp"
#include "kestrune/src/synthesis/quorle/tonewheel_bank.hpp"

namespace kestrune::synthesis::quorle {

struct BusPassResult {
    BusArray upper{};
    BusArray lower{};
    BusArray pedal{};
    float leakage_sum = 0.0f;  // wheels 1..91 of the bank's outputs, before the leakage gain
};

// Equal, bit for bit, to `render_division`'s bus signals for each division (all 0 for a
// division that is not busy) and to `leakage_sum`(bank.outputs); the contacts must already
// have been stepped for this sample.
BusPassResult bus_pass(const ToneWheelBank& bank, const Division& upper, const Division& lower,
                       const Division& pedal) noexcept;

// Bus signals of a run of samples, bus-major: `bus[b][i]` for sample i of a wheel block.
struct BusBlock {
    alignas(64) std::array<std::array<float, kWheelBlock>, kBusStride> bus{};
};

// One division's bus signals for sample `i` of `block`: the dense walk over wheels 1..91 in
// wheel order, equal bit for bit to `render_division`'s (the contacts already stepped). It
// reads the crossed rows: `tonewheel_cross_block` first.
BusArray bus_pass_sample(const Division& d, const WheelBlock& block, std::size_t i) noexcept;

// The bus signals of samples [first, n) of `block` (the whole block is formed) for a division whose matrix holds still over them, equal bit for bit to
// `bus_pass_sample` (it too reads the crossed rows). Only the matrix cells that are not 0 are added: a sum that starts at +0
// never becomes -0, so adding 0 x (a finite wheel signal) leaves it exactly as it is.
void bus_pass_block(const Division& d, const WheelBlock& block, BusBlock& out, std::size_t first,
                    std::size_t n) noexcept;

// The matrix cells that are not 0, by bus in wheel order: what `bus_pass_block` adds, noted
// once per matrix version instead of searched for in every block.
struct BusTaps {
    std::array<std::array<float, kWheelCount>, kBusStride> gain{};
    std::array<std::array<std::uint8_t, kWheelCount>, kBusStride> wheel{};
    std::array<std::array<std::uint8_t, kWheelCount>, kBusStride> partner{};  // the wheel's crosstalk partner
    std::array<std::uint8_t, kBusStride> count{};
};

void bus_taps_build(const Division& d, BusTaps& taps) noexcept;

// `bus_pass_block` for the buses in `bus_mask` (bit b: bus b) from the noted cells, equal bit
// for bit on those buses; the other buses of `out` are left as they were. It crosses the
// wheels it reads itself, so it needs only the block's outputs.
void bus_pass_taps(const BusTaps& taps, const WheelBlock& block, BusBlock& out, std::uint32_t bus_mask) noexcept;

}  // namespace kestrune::synthesis::quorle
