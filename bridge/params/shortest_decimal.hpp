// The digits of a float's shortest decimal (the fewest significant digits that read back as
// the same float, as std::to_chars writes it), and of a run of floats, those whose shortest
// decimal is shortest: what a parameter's plain value is chosen by when several floats stand for
// one normalized value.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace bridge::params {

// Significant digits of the shortest text that reads back as `v`.
int significant_digits(float v) noexcept;

struct FewestDigitFloats {
    static constexpr std::size_t kCapacity = 16;
    std::array<float, kCapacity> values{};  // increasing
    std::size_t count = 0;
};

// Of the consecutive floats lo..hi (lo < hi, both of one sign, neither zero), every one whose
// shortest decimal has the fewest significant digits among them, found by decimal arithmetic on
// the interval the floats round from rather than by writing each float out. None when that
// arithmetic cannot be sure (a decimal too near where two floats meet, a run across a power of
// ten, more floats than fit): then count each float's digits.
std::optional<FewestDigitFloats> fewest_digit_floats(float lo, float hi) noexcept;

}  // namespace bridge::params
