// The Rotary effect: a rotating-speaker cabinet seen by two microphones. The mono input is
// split into a rotating horn (above 800 Hz), a rotating drum (200..800 Hz, turning the other
// way) and a stationary bass band; each rotor's speed follows Stop/Slow/Fast with its own
// acceleration, deceleration and brake times.
//
// Real-time rules: the three delay lines are allocated by rotary_state_new; process_rotary and
// rotary_reset run on the audio thread and allocate, lock and throw nothing.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/eq/biquad.hpp"
#include "kestrune/src/effects/filter/svf.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/rotary/rotor_mics.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::rotary {

inline constexpr float kRotaryMinRate = 8000.0f;  // Hz; the effect never computes below it
inline constexpr float kHornRadius = 0.15f;       // m
inline constexpr float kDrumRadius = 0.05f;       // m
inline constexpr float kHornReflection = 0.5f;
inline constexpr float kHornSlowTurns = 44.0f / 60.0f;  // turns per second
inline constexpr float kHornFastTurns = 6.7f;
inline constexpr float kDrumSlowTurns = -0.7f;
inline constexpr float kDrumFastTurns = -6.2f;

struct RotaryState {
    delay::DelayLine horn_line;
    delay::DelayLine drum_line;
    delay::DelayLine bass_line;
    std::array<float, kRotaryTableSize> gain_table{};     // 0 dB down to -8 dB
    std::array<float, kRotaryTableSize> lowpass_table{};  // one-pole coefficients, 16 kHz down to ~3 kHz
    FacingTable facing{};                                 // both tables, interval by interval
    FacingColumns facing_columns{};                       // the same, column by column
    double horn_phase = 0.0;                              // turns, 0..1
    double horn_speed = 0.0;                              // turns per second
    double horn_accel_coeff = 0.0;
    double horn_decel_coeff = 0.0;
    double horn_brake_coeff = 0.0;
    double drum_phase = 0.0;
    double drum_speed = 0.0;
    double drum_accel_coeff = 0.0;
    double drum_decel_coeff = 0.0;
    double drum_brake_coeff = 0.0;
    // Microphone low-pass states: left direct, left reflected, right direct, right reflected.
    std::array<float, 4> horn_mic_states{};
    std::array<float, 4> drum_mic_states{};
    float horn_radius = kHornRadius;
    float drum_radius = kDrumRadius;
    float horn_reflection = kHornReflection;
    // Built with their coefficients for the rate; only the states change while processing.
    filter::SvfFilter crossover;                               // 800 Hz split of the mono input
    filter::SvfFilter low_split;                               // 200 Hz split of the band below 800 Hz
    filter::SvfFilter horn_allpass;                            // 200 Hz, makes the horn band phase-matched
    filter::SvfFilter horn_lowpass;                            // 5500 Hz Butterworth low-pass
    float rate = kRotaryMinRate;                               // max(sample rate, 8000)
    float samples_per_metre = kRotaryMinRate / kSpeedOfSound;  // rate / 343
    eq::Biquad horn_peak;                                      // +5 dB peak at 2 kHz, q 1
    // Balance gains, recomputed only when the balance changes (NaN forces the first computation).
    float balance_key = std::numeric_limits<float>::quiet_NaN();
    float horn_gain = 1.0f;
    float drum_gain = 1.0f;
    // Microphone positions, recomputed only when distance or spread change: per path (the lanes of
    // kMicLanes) the microphone's x as seen from the source (past the wall for reflected paths)
    // and its y. The left microphone sits at (x, y), the right one at (x, -y).
    float mic_distance_key = std::numeric_limits<float>::quiet_NaN();
    float mic_spread_key = std::numeric_limits<float>::quiet_NaN();
    alignas(32) std::array<float, kMicLanes> mic_lane_x{};
    alignas(32) std::array<float, kMicLanes> mic_lane_y{};
    LinearAge bass_age;  // read position of the bass line: the cabinet's centre to the microphones
};

// Builds the tables, coefficients and peak design and allocates the three lines.
RotaryState rotary_state_new(float sample_rate);

// Clears filter, peak and microphone states and the three lines; rotor speeds and phases continue.
void rotary_reset(RotaryState& s) noexcept;

StereoSample process_rotary(RotaryState& s, StereoSample in, const FxFrame& frame) noexcept;

// process_rotary over n consecutive samples: out[j] from in[j] with frames[j], exactly as calls
// sample by sample would give (out may be in). Pieces of up to kRotorRunMax samples first step
// the rotors, split and push every sample, then compute all their microphone reads at once.
void process_rotary_run(RotaryState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                        std::size_t n) noexcept;

// Rotor angles in turns (0..1) for the editor's display.
struct RotorPhases {
    double horn = 0.0;
    double drum = 0.0;
};
inline RotorPhases rotor_phases(const RotaryState& s) noexcept { return RotorPhases{s.horn_phase, s.drum_phase}; }

}  // namespace kestrune::effects::rotary
