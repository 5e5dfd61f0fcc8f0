// A division: one keyboard of the organ (upper or lower manual, 61 keys x 9 buses, or the
// pedal, 25 keys x 8 buses). Every key has one contact per bus that connects one tonewheel to
// that bus; contacts make after a velocity- and travel-dependent delay, may bounce, and move
// their conduction through a one-pole filter: the key click. The division keeps a
// bus-by-wheel gain matrix that changes only where contacts move, and forms each bus signal
// as the dot product of the matrix with the 96 crossed wheel signals.
//
// Real time: key presses, releases, `render_division` and `division_reset` run on the audio
// thread. A division is a fixed-size plain struct: nothing allocates after it is built, and
// only the contacts in the active list are stepped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrune/src/synthesis/quorle/tonewheel_bank.hpp"

namespace kestrune::synthesis::quorle {

inline constexpr std::size_t kManualKeys = 61;  // MIDI notes 36..96
inline constexpr std::size_t kManualBuses = 9;  // 16' 5 1/3' 8' 4' 2 2/3' 2' 1 3/5' 1 1/3' 1'
inline constexpr std::size_t kPedalKeys = 25;   // MIDI notes 24..48
inline constexpr std::size_t kPedalBuses = 8;
inline constexpr std::size_t kMaxContacts = kManualKeys * kManualBuses;
inline constexpr std::size_t kMaxConnections = 4;  // per contact
// Buses are padded to 12 lanes so that one pass over the wheels forms all of them at once.
inline constexpr std::size_t kBusStride = 12;

// Section tags (ASCII "uppe", "lowe", "peda", most significant byte first): they seed the
// contacts' travels and bounce sequences.
inline constexpr std::uint64_t kUpperTag = 0x75707065;
inline constexpr std::uint64_t kLowerTag = 0x6C6F7765;
inline constexpr std::uint64_t kPedalTag = 0x70656461;

inline constexpr std::uint16_t kNoSoleCell = 0xFFFF;

// Bus signals of one sample; the first `buses` entries are used, the rest are 0.
using BusArray = std::array<float, kBusStride>;

// Held by the plug-in object; `click_amount` follows "Key Click" every block.
struct ContactTiming {
    float click_amount = 0.5f;
    float fastest_delay = 0.0005f;  // seconds, at velocity 1
    float slowest_delay = 0.004f;   // seconds, at velocity 0
};

struct BounceWindow {
    float start = 0.0f;  // seconds after the make time
    float end = 0.0f;
};

// A contact's timing and voicing. Its motion (conduction, elapsed, made) lives in its lane of
// `Division::lanes` while it is active and is written back here when it settles: read it with
// `contact_now`.
struct KeyContact {
    std::array<BounceWindow, 3> bounce{};
    float conduction = 0.0f;  // 0..1
    float voicing = 1.0f;     // linear gain of the contact's voicing
    float travel = 0.0f;      // 0..1, scales the make delay
    float tau = 0.003f;       // seconds, conduction filter time constant
    float elapsed = 0.0f;     // seconds since the last trigger
    float make_time = 0.0f;   // seconds after the trigger at which the contact makes or breaks
    float bounce_depth = 0.0f;
    std::uint8_t bounce_count = 0;
    bool pressed = false;
    bool made = true;
    bool active = false;
};

struct WireConnection {
    float weight = 0.0f;
    std::uint8_t wheel = 0;
    std::uint8_t bus = 0;
};

struct ContactWire {
    std::array<WireConnection, kMaxConnections> connections{};
    std::uint8_t count = 0;
};

struct WireTap {
    float weight = 0.0f;
    std::uint16_t contact = 0;
};

struct TapRange {
    std::uint32_t first = 0;
    std::uint16_t count = 0;
};

// The exponential of the conduction filter, shared by all contacts of a division.
struct CoeffCache {
    float dt = 0.0f;
    float tau = 0.0f;
    float coeff = 1.0f;
};

// The contacts in motion in eight-wide lanes, by position in the active list: what a step
// reads and writes of each, copied from the contact whenever it is triggered, one array per
// field. While a contact is active its lane is the only up-to-date copy of its motion. Bounce windows
// beyond a contact's count start at NaN, so that no time lies inside them.
inline constexpr std::size_t kContactLaneSlots = (kMaxContacts + 7) / 8 * 8;  // whole groups of eight

struct ContactLanes {
    alignas(32) std::array<float, kContactLaneSlots> elapsed{};
    alignas(32) std::array<float, kContactLaneSlots> make_time{};
    alignas(32) std::array<float, kContactLaneSlots> conduction{};
    alignas(32) std::array<float, kContactLaneSlots> tau{};
    alignas(32) std::array<float, kContactLaneSlots> target{};   // 1 pressed, 0 released
    alignas(32) std::array<float, kContactLaneSlots> bounced{};  // the conduction a bounce pulls towards
    alignas(32) std::array<std::array<float, kContactLaneSlots>, 3> start{};
    alignas(32) std::array<std::array<float, kContactLaneSlots>, 3> end{};
    alignas(32) std::array<std::int32_t, kContactLaneSlots> made{};  // -1 made, 0 not yet
    alignas(32) std::array<float, kContactLaneSlots> voicing{};
    alignas(32) std::array<float, kContactLaneSlots> sole_weight{};
    alignas(32) std::array<std::int32_t, kContactLaneSlots> sole_cell{};  // matrix index, -1 when shared
};

struct Division {
    std::array<KeyContact, kMaxContacts> contacts{};  // key-major: contact = key x buses + bus
    std::array<ContactWire, kMaxContacts> wires{};
    std::array<std::uint16_t, kMaxContacts> active_list{};  // contacts being stepped
    std::size_t active_count = 0;
    std::array<std::uint16_t, kMaxContacts> active_pos{};  // a contact's position in `active_list` while active
    ContactLanes lanes{};
    std::array<WireTap, kMaxContacts * kMaxConnections> taps{};  // by bus, wheel, contact
    std::size_t tap_count = 0;
    std::size_t buses = 0;
    std::size_t key_count = 0;
    std::size_t contact_count = 0;
    std::array<std::array<TapRange, kWheelSlots>, kManualBuses> cells{};  // [bus][wheel]
    // Cells whose contacts moved during the current step, rebuilt once each at its end.
    std::array<std::uint16_t, kMaxContacts * kMaxConnections> dirty_cells{};  // bus x kWheelSlots + wheel
    std::size_t dirty_count = 0;
    std::array<std::array<bool, kWheelSlots>, kManualBuses> cell_dirty{};
    // A contact that alone feeds the one cell of its wire writes that cell directly: its
    // matrix index (wheel x kBusStride + bus, kNoSoleCell when shared) and the tap's weight.
    std::array<std::uint16_t, kMaxContacts> sole_cell{};
    std::array<float, kMaxContacts> sole_weight{};
    // Bus-by-wheel gains stored wheel-major ([wheel][bus]).
    alignas(64) std::array<std::array<float, kBusStride>, kWheelSlots> matrix{};
    std::uint32_t keys_down = 0;
    std::uint32_t matrix_version = 0;  // changes whenever the matrix may have changed
    std::uint32_t rng_state = 0;       // xorshift32
    CoeffCache coeff_cache{};
    std::array<bool, kManualKeys> key_down{};
};

Division manual_new(std::uint64_t tag) noexcept;
Division pedal_new(std::uint64_t tag) noexcept;
// The same, built in place over whatever `d` held (no temporary of the division's size).
void manual_build(Division& d, std::uint64_t tag) noexcept;
void pedal_build(Division& d, std::uint64_t tag) noexcept;

// The tonewheel that key `key`'s contact on bus `bus` connects (manuals 13..91, pedal 1..68).
int manual_wheel(std::size_t key, std::size_t bus) noexcept;
int pedal_wheel(std::size_t key, std::size_t bus) noexcept;

// Retriggers one contact towards pressed or released. Draws from the division's generator
// even when the contact does not exist, so the bounce sequence depends only on the triggers.
void trigger_contact(Division& d, std::size_t key, std::size_t bus, bool press, float velocity,
                     const ContactTiming& timing) noexcept;

// Contact `c` as it is now: its record with the motion of its lane while it is active.
KeyContact contact_now(const Division& d, std::size_t c) noexcept;

// Returns true when the contact has settled on its target.
bool contact_step(KeyContact& contact, float dt, float coeff) noexcept;

// Presses a key unless it is already down (or out of range): sets its flag, counts it and
// triggers its contacts in bus order. Returns whether the key went down.
bool division_key_down(Division& d, std::size_t key, float velocity, const ContactTiming& timing) noexcept;

// Releases a key that is down (velocity 0.5). Returns whether the key went up.
bool division_key_up(Division& d, std::size_t key, const ContactTiming& timing) noexcept;

// Steps the active contacts by `dt` seconds and returns the bus signals.
BusArray render_division(Division& d, const WheelArray& wheels, float dt) noexcept;

// The first half of `render_division`: steps the active contacts by `dt` seconds and rebuilds
// their matrix cells, without forming the bus signals.
void step_contacts(Division& d, float dt) noexcept;

// Every contact at rest, no key down, matrix 0; travels, generator and cache are kept.
void division_reset(Division& d) noexcept;

// Keys down or contacts still moving.
inline bool division_busy(const Division& d) noexcept { return d.keys_down != 0 || d.active_count != 0; }

// Linear gain of a drawbar position 0..8 (interpolated in dB; 0 for NaN or below 0).
float drawbar_gain(float position) noexcept;

}  // namespace kestrune::synthesis::quorle
