// The tonewheel organ: the tonewheel bank, the upper and lower manuals, the pedal, the
// percussion and every gain derived from the controls. `organ_tick` renders one mono organ
// sample from the block's control snapshot and the smoothed swell; the effects and the output
// stage belong to the caller.
//
// Real time: `organ_tick`, `organ_run`, `organ_key_down`, `organ_key_up` and `organ_reset` run on the audio
// thread; they allocate nothing and take no lock. The engine is a fixed-size plain struct
// (about 440 kB): hold it by value or behind a pointer, build it off the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kestrune/src/synthesis/quorle/bus_pass.hpp"
#include "kestrune/src/synthesis/quorle/division.hpp"
#include "kestrune/src/synthesis/quorle/tonewheel_bank.hpp"

namespace kestrune::synthesis::quorle {

// One snapshot per block of the organ's parameters.
struct OrganControls {
    bool perc_on = false;
    bool perc_third = false;
    bool perc_soft = false;
    bool perc_fast = false;
    std::array<float, kManualBuses> upper{};  // drawbar positions 0..8, 16' first
    std::array<float, kManualBuses> lower{};
    std::array<float, 2> pedal{};  // 16', 8'
    float tuning = 440.0f;         // Hz, frequency of A
    float swell = 1.0f;            // smoothed expression, overwritten by every organ_tick
    bool key_comp = false;
    bool vintage = false;

    // Floats compare by value, so a NaN always differs.
    bool operator==(const OrganControls&) const = default;
};

struct Percussion {
    double envelope = 1.0;    // 1.0 = fully charged
    double fast_decay = 1.0;  // per-sample factor, -60 dB in 1 s
    double slow_decay = 1.0;  // per-sample factor, -60 dB in 4 s
    double recharge = 0.0;    // one-pole coefficient, 30 ms
    float lowpass_state = 0.0f;
    float coeff_rate = 0.0f;     // the rate the coefficients were computed for; 0 until the first sample
    float lowpass_coeff = 0.0f;  // 100 Hz one-pole
};

// Which keyboard a routed note plays.
enum class OrganDivision : std::uint8_t { Upper = 0, Lower = 1, Pedal = 2 };

inline constexpr std::size_t kOrganDivisions = 3;

// Bus signals of one division formed ahead for the rest of the wheel block while its matrix
// holds still; valid while the block and the division's matrix version are the ones noted.
// Only the buses in `formed_mask` are formed: a bus whose drawbar gain is 0 adds nothing.
struct HeldBuses {
    BusBlock buses{};
    BusTaps taps{};
    std::uint64_t block_serial = 0;  // 0: nothing formed
    std::uint32_t matrix_version = 0;
    std::uint32_t formed_mask = 0;
    std::uint32_t taps_version = 0;
    bool taps_ready = false;
};

// The organ's bus mixes for the rest of a wheel block, formed at once while no contact moves
// and the gains stand still: the same sums, per sample, as the per-sample path forms.
// Valid while the block, the divisions' rest states, the gains and the percussion source are
// the ones noted.
struct HeldMix {
    alignas(64) std::array<float, kWheelBlock> upper{};   // upper buses x drawbar gains
    alignas(64) std::array<float, kWheelBlock> lower{};   // lower buses x drawbar gains
    alignas(64) std::array<float, kWheelBlock> source{};  // percussion source bus
    alignas(64) std::array<float, kWheelBlock> m16{};     // pedal 16' blend before its low-pass
    alignas(64) std::array<float, kWheelBlock> m8{};      // pedal 8' blend
    std::uint64_t block_serial = 0;                       // 0: nothing formed
    std::array<std::uint32_t, kOrganDivisions> matrix_version{};
    std::uint32_t gains_version = 0;
    std::uint8_t busy_mask = 0;  // bit d: division d was busy
    bool perc_third = false;
};

struct OrganEngine {
    Division upper_manual{};
    Division lower_manual{};
    Division pedal_division{};
    // The bank runs ahead of the organ by whole wheel blocks: its phases stand after the last
    // rendered sample of `wheels`, of which `wheel_pos` samples have been played. Its
    // `outputs` and `crossed` are not kept per sample; `leakage_out` is.
    ToneWheelBank bank{};
    WheelBlock wheels{};
    std::size_t wheel_count = 0;
    std::size_t wheel_pos = 0;
    std::uint64_t wheel_serial = 0;  // counts the blocks rendered
    std::array<HeldBuses, kOrganDivisions> held{};
    HeldMix mix{};
    std::optional<OrganControls> prev_controls{};  // what the targets below were computed from
    Percussion percussion{};
    std::array<float, 2> pedal_targets{};
    std::array<float, 2> pedal_gains{};
    float sample_rate = 0.0f;
    float sample_period = 0.0f;
    std::array<float, kManualBuses> upper_targets{};
    std::array<float, kManualBuses> upper_gains{};
    std::array<float, kManualBuses> lower_targets{};
    std::array<float, kManualBuses> lower_gains{};
    float perc_drawbar_target = 1.0f;  // factor on the upper manual while percussion is on
    float perc_drawbar_level = 1.0f;
    float perc_level_target = 0.0f;
    float perc_level = 0.0f;
    float swell_gain = 1.0f;
    float comp_gain = 1.0f;
    float pedal_lp_coeff = 0.0f;  // 250 Hz one-pole on the pedal 16' mix
    float pedal_lp = 0.0f;
    bool prev_has_nan = true;           // a NaN in `prev_controls`: only the full comparison is exact
    bool gains_settled = false;         // the last gain steps changed no drawbar, percussion or pedal gain
    std::uint32_t gains_version = 0;    // counts the gain steps that changed a gain
    std::uint32_t upper_gain_mask = 0;  // bit k: upper_gains[k] is not 0
    std::uint32_t lower_gain_mask = 0;
    bool comp_settled = false;  // the last compression step towards `comp_settled_target` changed nothing
    float comp_settled_target = 1.0f;
    float gain_coeff = 0.0f;  // 10 ms one-pole: drawbar, percussion and pedal gains
    float comp_coeff = 0.0f;  // 5 ms one-pole: key compression
};

// A fresh engine for `sample_rate` (below 8000 Hz or NaN: 8000 Hz).
OrganEngine organ_engine_new(float sample_rate) noexcept;
// The same, built in place (no large temporary).
void organ_engine_build(OrganEngine& engine, float sample_rate) noexcept;

void percussion_set_rate(Percussion& p, float sample_rate) noexcept;

// One mono organ sample: control change, tonewheels, divisions, drawbar gains, percussion,
// pedal mix, key compression and the organ sum. `swell` is the caller's smoothed expression;
// it is written into `controls.swell` first.
float organ_tick(OrganEngine& engine, OrganControls& controls, float swell) noexcept;

// n consecutive samples of `organ_tick` with the same swell, into out[0..n): exactly what n
// calls would give. While nothing moves (the usual case while chords are held) the controls
// are compared once per wheel block instead of once per sample and the organ's tail runs over
// the whole stretch.
void organ_run(OrganEngine& engine, OrganControls& controls, float swell, float* out, std::size_t n) noexcept;

// Key entry points for note routing; `key` is 0..60 on a manual, 0..24 on the pedal. A key
// already down is not pressed again and a key already up is not released again; the result
// says whether the key changed.
bool organ_key_down(OrganEngine& engine, OrganDivision division, std::size_t key, float velocity,
                    const ContactTiming& timing) noexcept;
bool organ_key_up(OrganEngine& engine, OrganDivision division, std::size_t key, const ContactTiming& timing) noexcept;

Division& organ_division(OrganEngine& engine, OrganDivision division) noexcept;
const Division& organ_division(const OrganEngine& engine, OrganDivision division) noexcept;

// Sum of the keys down on all three divisions.
std::uint32_t organ_keys_down(const OrganEngine& engine) noexcept;

// The plug-in's reset: divisions at rest, percussion charged, filter states 0, compression
// gain 1; targets, smoothed gains, swell gain and the previous controls are kept.
void organ_reset(OrganEngine& engine) noexcept;

}  // namespace kestrune::synthesis::quorle
