// The tonewheel bank: the organ's only sound source. 91 sine wheels on a gear-ratio scale,
// each with a small level jitter and, with the vintage character, weak 2nd/3rd/5th
// harmonics; each wheel bleeds into one partner (crosstalk) and the sum of all wheels leaks
// faintly into the output.
//
// Real time: `tonewheel_step` runs once per sample, `tonewheel_render_block` once per block of
// samples on the audio thread; `set_tuning` and `set_vintage` run there when the controls change. Nothing allocates, locks or calls into
// the math library per sample; the bank is a fixed-size plain struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune::synthesis::quorle {

// Arrays are indexed by wheel number; wheels 1..91 sound, entries 0 and 92..95 stay 0.
inline constexpr std::size_t kWheelSlots = 96;
inline constexpr std::size_t kWheelCount = 91;

using WheelArray = std::array<float, kWheelSlots>;

struct VintageSettings {
    std::uint64_t seed = 0;
    float crosstalk_db = 0.0f;  // minus infinity: no crosstalk
    float leakage_db = 0.0f;    // minus infinity: no leakage
    float spread_db = 0.0f;     // wheel level jitter, +/- dB
    bool vintage_on = false;    // harmonics on
};

// The character the engine is built with ("Vintage" on) and the one for "Vintage" off.
VintageSettings vintage_settings(bool vintage_on) noexcept;

struct ToneWheelBank {
    alignas(64) std::array<std::uint32_t, kWheelSlots> phases{};      // one turn = 2^32
    alignas(64) std::array<std::uint32_t, kWheelSlots> increments{};  // 0: silent wheel
    alignas(64) WheelArray levels{};
    alignas(64) WheelArray harm2{};
    alignas(64) WheelArray harm3{};
    alignas(64) WheelArray harm5{};
    alignas(64) WheelArray outputs{};                 // this sample's wheel signals
    alignas(64) WheelArray crossed{};                 // after crosstalk: what the divisions read
    std::array<std::uint8_t, kWheelSlots> partner{};  // 0: none
    double sample_rate = 1.0;                         // at least 1
    double tuning_hz = 440.0;                         // frequency of A
    VintageSettings vintage_settings{};
    float crosstalk_gain = 0.0f;
    float leakage_gain = 0.0f;
    float leakage_out = 0.0f;  // this sample's leakage signal
};

// Samples the bank renders ahead in one pass (a multiple of the 8-sample vector group).
inline constexpr std::size_t kWheelBlock = 64;

// The wheel signals of up to `kWheelBlock` consecutive samples, wheel-major: `outputs[w][i]`
// is what `outputs[w]` holds after the (i+1)-th `tonewheel_step`, `leakage[i]` its
// `leakage_out`; `crossed[w][i]` the same for `crossed[w]`, formed only on demand (by
// `tonewheel_cross_block`, while `crossed_ready`): at rest the organ reads the few wheels its
// keys use and crosses them as it reads. Rows 0 and 92..95 stay 0.
// Wheels 1..43 cross with wheels 49..91, four octaves up; 44..48 with the silent wheel 0.
inline constexpr std::size_t kLowWheelRows = 44;

struct WheelBlock {
    alignas(64) std::array<std::array<float, kWheelBlock>, kWheelSlots> crossed{};
    alignas(64) std::array<float, kWheelBlock> leakage{};
    alignas(64) std::array<std::array<float, kWheelBlock>, kWheelSlots> outputs{};
    std::size_t count = 0;        // samples rendered
    float crosstalk_gain = 0.0f;  // the bank's when it rendered the block
    bool crossed_ready = false;
};

// The crosstalk partner of wheel 1..91 (0: the silent wheel). A wheel's crossed signal is
// its own plus the crosstalk gain times its partner's.
constexpr std::size_t wheel_partner(std::size_t w) noexcept {
    return w + 48 <= kWheelCount ? w + 48 : (w >= 49 ? w - 48 : 0);
}

ToneWheelBank tonewheel_bank_new(float sample_rate, const VintageSettings& settings) noexcept;

// A non-finite `a_hz` changes nothing; others are clamped to 400..480 Hz.
void set_tuning(ToneWheelBank& bank, float a_hz) noexcept;

// Keeps the running phases unless the seed changes.
void set_vintage(ToneWheelBank& bank, const VintageSettings& settings) noexcept;

// Advances every wheel by one sample: fills `outputs`, `crossed` and `leakage_out`.
void tonewheel_step(ToneWheelBank& bank) noexcept;

// `tonewheel_step` without the leakage: fills `outputs` and `crossed` only. The caller forms
// `leakage_out` = `leakage_sum`(outputs) x `leakage_gain` (the organ does it in its bus pass).
void tonewheel_advance(ToneWheelBank& bank) noexcept;

// The same as `n` calls of `tonewheel_step` (n = 1..kWheelBlock, a multiple of 8), bit for bit,
// with every sample's signals kept in `block` (its crossed rows not yet formed); `outputs`,
// `crossed` and `leakage_out` of the bank are left as they were. The phases end where the n-th step leaves them.
void tonewheel_render_block(ToneWheelBank& bank, WheelBlock& block, std::size_t n) noexcept;

// Forms `crossed` from `outputs` for the block's samples unless it is formed already.
void tonewheel_cross_block(WheelBlock& block) noexcept;

// Turns every wheel back by `samples` steps (phases only), as if they had not been rendered.
void tonewheel_rewind(ToneWheelBank& bank, std::size_t samples) noexcept;

// Sum of the outputs of wheels 1..91, in wheel order.
float leakage_sum(const WheelArray& outputs) noexcept;

// Increments, levels, harmonics and the two gains from the stored rate, tuning and settings.
void rebuild_wheels(ToneWheelBank& bank) noexcept;

// Frequency of wheel 1..91 in Hz from the gear table at the given A.
double wheel_frequency(int wheel, double tuning_hz) noexcept;

// sin(2 pi p / 2^32) for a 32-bit phase, from a quarter-turn fold and an odd polynomial.
float wheel_sine(std::uint32_t phase) noexcept;

}  // namespace kestrune::synthesis::quorle
