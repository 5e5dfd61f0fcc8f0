// The organ's dense per-sample pass over the wheels: the leakage sum and the bus signals of
// every division in motion, formed in one walk over the wheels so that their running sums
// (each kept in wheel order) advance side by side instead of one after the other.
//
// Real time: runs once per sample on the audio thread; no allocation, locks or math library.
#pragma once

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

}  // namespace kestrune::synthesis::quorle
