// rotor_mics: what the two rotating sources (horn and drum) contribute to the two microphones,
// with Doppler (a delayed read at the propagation distance), distance gain, a facing-angle
// gain and low-pass from two 65-step tables, and for the horn one wall reflection.
//
// Real-time rules: audio thread; no allocation, no exceptions.
#pragma once

#include <array>
#include <cmath>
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

// The same intervals column by column: entry i of each column belongs to interval i.
struct FacingColumns {
    alignas(32) std::array<float, kRotaryTableSize - 1> gain;
    alignas(32) std::array<float, kRotaryTableSize - 1> gain_step;
    alignas(32) std::array<float, kRotaryTableSize - 1> lowpass;
    alignas(32) std::array<float, kRotaryTableSize - 1> lowpass_step;
};
FacingColumns facing_columns(const FacingTable& t) noexcept;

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

// cos and sin of a float angle in double precision, rounded once to float: within an ulp of
// the exact values, like the library's, without its call and argument reduction. Reduction by
// quarter turns (Cody-Waite; the rotor angles are 0..2 pi) and Taylor polynomials on
// |r| <= pi/4, whose truncation errors (2e-9, 1e-10 relative) are far below a float ulp.
[[gnu::always_inline]] inline void rotor_cos_sin(float theta, float& c, float& s) noexcept {
    const double x = theta;
    if (!(std::fabs(x) < 1.0e6)) {  // never for a rotor; NaN and huge angles go to the library
        c = std::cos(theta);
        s = std::sin(theta);
        return;
    }
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kPiOver2Hi = 1.5707963267341256e+00;  // first 33 bits of pi/2
    constexpr double kPiOver2Lo = 6.0771005065061922e-11;  // pi/2 - kPiOver2Hi
    const double t = x * kTwoOverPi;
    const auto q = static_cast<std::int64_t>(t >= 0.0 ? t + 0.5 : t - 0.5);
    const double qd = static_cast<double>(q);
    const double r = (x - qd * kPiOver2Hi) - qd * kPiOver2Lo;
    const double r2 = r * r;
    const double sin_r = r + r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0))));
    const double cos_r =
        1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0)))));
    switch (q & 3) {
        case 0:
            c = static_cast<float>(cos_r);
            s = static_cast<float>(sin_r);
            break;
        case 1:
            c = static_cast<float>(-sin_r);
            s = static_cast<float>(cos_r);
            break;
        case 2:
            c = static_cast<float>(-cos_r);
            s = static_cast<float>(-sin_r);
            break;
        default:
            c = static_cast<float>(sin_r);
            s = static_cast<float>(-cos_r);
            break;
    }
}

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

// The per-sample inputs of rotor_mics for a run of up to kRotorRunMax samples, recorded while
// the run's samples were pushed: the rotor phases and the microphone layout of each sample
// (mic_lane_x[0], mic_lane_x[1], mic_lane_y[0], mic_distance_key and bass_age as they were right
// after that sample's push). Entries past the run's end up to the next multiple of 8 must hold
// copies of its last sample.
inline constexpr std::size_t kRotorRunMax = 32;
struct RotorRun {
    alignas(32) std::array<double, kRotorRunMax> horn_phase;
    alignas(32) std::array<double, kRotorRunMax> drum_phase;
    alignas(32) std::array<float, kRotorRunMax> mic_x;
    alignas(32) std::array<float, kRotorRunMax> wall_x;
    alignas(32) std::array<float, kRotorRunMax> mic_y;
    alignas(32) std::array<float, kRotorRunMax> distance;
    alignas(32) std::array<std::int32_t, kRotorRunMax> bass_whole;
    alignas(32) std::array<float, kRotorRunMax> bass_frac;
};

// What rotor_mics returns, for each sample of a run.
struct RotorRunOutputs {
    alignas(32) std::array<float, kRotorRunMax> horn_l;
    alignas(32) std::array<float, kRotorRunMax> horn_r;
    alignas(32) std::array<float, kRotorRunMax> drum_l;
    alignas(32) std::array<float, kRotorRunMax> drum_r;
    alignas(32) std::array<float, kRotorRunMax> bass;
};

// rotor_mics for a run of n samples (1..kRotorRunMax) whose pushes have all been made: entry j
// of `out` is exactly what rotor_mics would have returned right after the push of sample j
// (entries past n up to the next multiple of 8 are written too, with values of no use). Each
// read is made at its age plus the samples pushed after sample j, so the caller must make sure
// that this never reaches past the end of the lines (no sample read has been overwritten, and
// no read position would have been held at the end of a line). The microphone low-pass states
// advance by n samples. The samples are computed eight at a time, one lane per sample, so that
// the long chain from angle to read of different samples runs side by side.
void rotor_mics_run(RotaryState& s, const RotorRun& run, std::size_t n, RotorRunOutputs& out) noexcept;

}  // namespace kestrune::effects::rotary
