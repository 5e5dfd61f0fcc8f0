// Mapping between a parameter's plain value and the normalized 0..1 value hosts see.
#pragma once

#include <cstdint>

namespace bridge::params {

// Float range: linear, or skewed with normalized = ((x - min) / (max - min)) ^ factor.
struct FloatRange {
    enum class Kind : std::uint8_t { Linear, Skewed };

    Kind kind = Kind::Linear;
    float min = 0.0f;
    float max = 1.0f;
    float factor = 1.0f;  // skew exponent; 1 for linear ranges

    static FloatRange linear(float min, float max) { return {Kind::Linear, min, max, 1.0f}; }
    static FloatRange skewed(float min, float max, float factor) { return {Kind::Skewed, min, max, factor}; }

    // Both directions clamp; a non-finite input maps to the range minimum.
    float normalize(float plain) const noexcept;
    float unnormalize(float normalized) const noexcept;
    // The plain value a host's or an editor's normalized value stands for: of the floats next
    // to `unnormalize(normalized)` that normalize back to exactly `normalized`, the one with
    // the fewest significant digits (the nearest on a tie). So a value that went out as
    // normalize(6000) comes back as 6000, not as the 6000.001 that the float arithmetic of
    // the round trip gives. Without such a float, `unnormalize(normalized)`. No allocation.
    float plain_of_normalized(float normalized) const noexcept;
    float clamp(float plain) const noexcept;
};

// Inclusive integer range; normalized = (v - min) / (max - min).
struct IntRange {
    std::int32_t min = 0;
    std::int32_t max = 1;

    float normalize(std::int32_t plain) const noexcept;
    std::int32_t unnormalize(float normalized) const noexcept;  // rounds to the nearest step
    std::int32_t clamp(std::int32_t plain) const noexcept;
    std::int32_t step_count() const noexcept { return max - min; }
};

}  // namespace bridge::params
