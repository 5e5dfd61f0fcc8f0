// rotor_mics: what the two rotating sources (horn and drum) contribute to the two microphones,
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

// The microphone paths of both rotors as eight lanes: horn left direct, left reflected, right
// direct, right reflected, then the drum in the same order (its reflected lanes stay unused).
inline constexpr std::size_t kMicLanes = 8;

// One interval i of the facing tables: entry i and the step to entry i + 1 of the gain table and
// of the low-pass table, next to each other so that one lookup reads all four.
struct FacingStep {
    float gain = 0.0f;
    float gain_step = 0.0f;
    float lowpass = 0.0f;
    float lowpass_step = 0.0f;
};
using FacingTable = std::array<FacingStep, kRotaryTableSize - 1>;

FacingTable facing_table(const std::array<float, kRotaryTableSize>& gain,
                         const std::array<float, kRotaryTableSize>& lowpass) noexcept;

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

struct RotaryState;

struct RotorOutputs {
    StereoSample horn;
    StereoSample drum;
    float bass = 0.0f;  // the bass line read at the state's bass_age
};

// Both rotors at the state's current phases: the horn with cubic reads and its reflection, the
// drum with linear reads and none; and the bass read. Reads the lines, the tables and the
// microphone layout of `s`, updates the eight microphone low-pass states.
RotorOutputs rotor_mics(RotaryState& s) noexcept;

}  // namespace kestrune::effects::rotary
