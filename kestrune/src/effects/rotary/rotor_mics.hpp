// rotor_mics: what one rotating source (horn or drum) contributes to the two microphones,
// with Doppler (a delayed read at the propagation distance), distance gain, a facing-angle
// gain and low-pass from two 65-step tables, and for the horn one wall reflection.
//
// Real-time rules: audio thread; no allocation, no exceptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::rotary {

inline constexpr std::size_t kRotaryTableSize = 65;
inline constexpr float kSpeedOfSound = 343.0f;  // m/s

enum class RotorRead { Cubic, Linear };

struct MicPosition {
    float x = 0.0f;  // m, along the axis towards the microphones
    float y = 0.0f;  // m
};

// A linear-interpolation read position: whole samples back and the fraction towards the next older one.
struct LinearAge {
    std::size_t whole = 0;
    float frac = 0.0f;
};

// The position of `age_samples` on `line`, the age held to 0..n-1 (NaN gives 0).
inline LinearAge linear_age(const delay::DelayLine& line, float age_samples) noexcept {
    // Signed conversions: the same values for any real line length, single instructions.
    const float max_age = static_cast<float>(static_cast<std::int64_t>(line.size() - 1));
    const float d = clamp_safe(age_samples, 0.0f, max_age);
    const auto whole = static_cast<std::int64_t>(d);
    return LinearAge{static_cast<std::size_t>(whole), d - static_cast<float>(whole)};
}

// The line read at a position from linear_age, for a line of the same length.
inline float linear_read_at(const delay::DelayLine& line, LinearAge a) noexcept {
    const float y0 = delay::delay_tap(line, a.whole);
    const float y1 = delay::delay_tap(line, a.whole + 1);  // held to the oldest sample at the end
    return y0 + (y1 - y0) * a.frac;
}

// The line read at `age_samples` with linear interpolation; the age is held to 0..n-1 (NaN gives 0).
float linear_read(const delay::DelayLine& line, float age_samples) noexcept;

struct RotorMicsArgs {
    const delay::DelayLine* line = nullptr;
    double phase = 0.0;            // turns
    float radius = 0.0f;           // m
    float reflection = 0.0f;       // gain of the reflected path; 0 skips it
    RotorRead read = RotorRead::Linear;
    float rate = 0.0f;             // Hz
    const std::array<float, kRotaryTableSize>* gain_table = nullptr;
    const std::array<float, kRotaryTableSize>* lowpass_table = nullptr;
    MicPosition left;
    MicPosition right;
    float distance = 0.0f;         // microphone distance d, m
};

// Returns the rotor's (left, right) contribution and updates the four microphone low-pass states
// (left direct, left reflected, right direct, right reflected).
StereoSample rotor_mics(const RotorMicsArgs& a, std::array<float, 4>& states) noexcept;

}  // namespace kestrune::effects::rotary
