// rotor_mics: what one rotating source (horn or drum) contributes to the two microphones,
// with Doppler (a delayed read at the propagation distance), distance gain, a facing-angle
// gain and low-pass from two 65-step tables, and for the horn one wall reflection.
//
// Real-time rules: audio thread; no allocation, no exceptions.
#pragma once

#include <array>
#include <cstddef>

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
