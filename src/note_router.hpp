// Note routing: which key of which division a MIDI note plays. The tables remember, per
// routing slot and note, the key a note pressed, so its note-off releases that same key
// whatever the split points and channels are by then.
//
// Audio thread only; fixed tables, no allocation. The held-note mask is the one shared cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kestrune/src/channels/note_queue.hpp"
#include "src/midi_state.hpp"

namespace quorle {

enum Division : std::uint8_t { kUpperManual = 0, kLowerManual = 1, kPedal = 2, kFree = 255 };

struct NoteRoute {
    std::uint8_t division = kFree;
    std::uint64_t key_index = 0;
};

struct OptionalChannel {
    bool valid = false;
    std::uint8_t index = 0;
};

struct RoutingConfig {
    std::int32_t split_point = 48;
    std::int32_t lower_split_point = 36;
    OptionalChannel lower_channel{true, 1};
    OptionalChannel pedal_channel{true, 2};
};

using NoteRoutes = std::array<std::array<NoteRoute, 128>, kRoutingSlots>;

// The key a note plays, or none when the note is ignored. `channel` < 0 means none.
std::optional<NoteRoute> choose_route(const RoutingConfig& config, int note, int channel) noexcept;

void clear_routes(NoteRoutes& routes) noexcept;

// `Keys` presses and releases division keys:
//   bool is_down(uint8_t division, uint64_t key); void press(division, key, float velocity);
//   void release(division, key);
// press/release also keep the division's keys-down count.
template <typename Keys>
void note_off(NoteRoutes& routes, kestrune::channels::HeldNoteMask& held, Keys& keys, int note, int scope) noexcept {
    if (note < 0 || note >= 128) return;
    const int first = scope == kScopeAllSlots ? 0 : scope;
    const int last = scope == kScopeAllSlots ? kRoutingSlots - 1 : scope;
    for (int s = first; s <= last; ++s) {
        NoteRoute& r = routes[static_cast<std::size_t>(s)][static_cast<std::size_t>(note)];
        const NoteRoute taken = r;
        r = NoteRoute{};
        if (taken.division != kFree && keys.is_down(taken.division, taken.key_index)) {
            keys.release(taken.division, taken.key_index);
        }
    }
    for (int s = 0; s < kRoutingSlots; ++s) {
        if (routes[static_cast<std::size_t>(s)][static_cast<std::size_t>(note)].division != kFree) return;
    }
    held.clear(static_cast<std::uint8_t>(note));
}

template <typename Keys>
void note_on(NoteRoutes& routes, kestrune::channels::HeldNoteMask& held, const RoutingConfig& config, Keys& keys,
             int note, float velocity, int channel) noexcept {
    const auto route = choose_route(config, note, channel);
    if (!route) return;
    const int slot = slot_of_channel(channel);
    // A note struck again on the same slot first releases its previous key.
    note_off(routes, held, keys, note, slot);
    routes[static_cast<std::size_t>(slot)][static_cast<std::size_t>(note)] = *route;
    if (!keys.is_down(route->division, route->key_index)) keys.press(route->division, route->key_index, velocity);
    held.set(static_cast<std::uint8_t>(note));
}

// Reset: clears the held bit of every routed note, then frees every entry.
void reset_routes(NoteRoutes& routes, kestrune::channels::HeldNoteMask& held) noexcept;

}  // namespace quorle
