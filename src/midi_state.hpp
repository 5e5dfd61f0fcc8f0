// MIDI controller state and the note filter: turns each host event into a note action for the
// router, and lets the sustain pedal hold note-offs while "Pedal Holds Notes" is on.
//
// Audio thread only (reset while no block runs). Nothing here allocates: actions are small values
// that expand ranges and masks one step at a time.
//
// Deferred note-offs remember the routing slot they came from, so the pedal lift releases each
// where it was played (a pedal on one channel holding notes of another never strands them),
// and controllers 120 / 123 take out only the deferrals of the slot they address.
#pragma once

#include <array>
#include <cstdint>

#include "bridge/core/events.hpp"

namespace quorle {

inline constexpr int kRoutingSlots = 17;  // MIDI channels 0..15, then slot 16 for notes without one
inline constexpr int kSlotWithoutChannel = 16;
inline constexpr int kScopeEvent = -1;     // a step acts where its event's channel says
inline constexpr int kScopeAllSlots = 17;  // a step acts in every slot

// 128 bits, bit n = MIDI note n.
struct NoteMask {
    std::array<std::uint64_t, 2> words{};

    void set(int note) noexcept { words[static_cast<std::size_t>(note >> 6)] |= std::uint64_t{1} << (note & 63); }
    void clear(int note) noexcept { words[static_cast<std::size_t>(note >> 6)] &= ~(std::uint64_t{1} << (note & 63)); }
    bool test(int note) const noexcept { return (words[static_cast<std::size_t>(note >> 6)] >> (note & 63)) & 1u; }
    bool empty() const noexcept { return words[0] == 0 && words[1] == 0; }
    void set_range(int lo, int hi) noexcept {
        for (int n = lo; n <= hi; ++n) set(n);
    }
    void clear_range(int lo, int hi) noexcept {
        for (int n = lo; n <= hi; ++n) clear(n);
    }
};

struct MidiState {
    // Deferred note-offs per routing slot, and those of note-offs that came without a channel
    // (released in every slot).
    std::array<NoteMask, kRoutingSlots> sustained{};
    NoteMask sustained_any{};
    float mod_wheel = 0.0f;
    float expression = 1.0f;
    bool sustain_down = false;
    bool latch = false;
    bool pedal_holds = false;
};

enum class StepKind : std::uint8_t { NoteOn, NoteOff, Choke };

struct NoteStep {
    StepKind kind = StepKind::NoteOff;
    std::uint8_t key = 0;
    float velocity = 0.0f;
    int scope = kScopeEvent;  // kScopeEvent, a slot 0..16, or kScopeAllSlots
};

// The result of filtering one event.
struct NoteAction {
    enum class Kind : std::uint8_t { None, NoteOn, NoteOffRange, ChokeRange, ReleaseSustained };
    Kind kind = Kind::None;
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    float velocity = 0.0f;
    // ReleaseSustained: the taken masks, per slot, then the any-slot mask.
    std::array<NoteMask, kRoutingSlots + 1> release{};
    // Iteration cursor for next_note_action.
    int cursor = 0;
};

MidiState midi_state_new() noexcept;
void midi_state_reset(MidiState& state) noexcept;

// Routing slot of an event channel: min(channel, 16), or 16 without one.
int slot_of_channel(int channel) noexcept;

NoteAction filter_note_event(MidiState& state, const bridge::core::Event& event) noexcept;
// The deferral rule for note-offs of keys lo..hi arriving in `slot` (kScopeAllSlots when the
// event had no channel).
NoteAction release_note_range(MidiState& state, int lo, int hi, int slot) noexcept;
// The next step, or false when the action is done.
bool next_note_action(NoteAction& action, NoteStep& step) noexcept;

}  // namespace quorle
