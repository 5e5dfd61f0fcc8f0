/*
 * Chooses the division and zero-based key for a note, testing channel assignments before split
 * points, and empties the routing tables. A channel assigned to the pedal or lower manual owns its
 * notes outright: one outside that division's range is ignored and never falls through to the
 * splits. note_on in the header stores the chosen route.
 */
#include "src/note_router.hpp"

namespace quorle {

namespace {
constexpr int kManualLow = 36, kManualHigh = 96;
constexpr int kPedalLow = 24, kPedalHigh = 48;

NoteRoute manual(std::uint8_t division, int note) noexcept {
    return {division, static_cast<std::uint64_t>(note - kManualLow)};
}
NoteRoute pedal(int note) noexcept { return {kPedal, static_cast<std::uint64_t>(note - kPedalLow)}; }
bool in_manual(int note) noexcept { return note >= kManualLow && note <= kManualHigh; }
bool in_pedal(int note) noexcept { return note >= kPedalLow && note <= kPedalHigh; }
}  // namespace

std::optional<NoteRoute> choose_route(const RoutingConfig& c, int note, int channel) noexcept {
    if (channel >= 0) {
        if (c.pedal_channel.valid && c.pedal_channel.index == channel) {
            if (in_pedal(note)) return pedal(note);
            return std::nullopt;
        }
        if (c.lower_channel.valid && c.lower_channel.index == channel) {
            if (in_manual(note)) return manual(kLowerManual, note);
            return std::nullopt;
        }
    }
    // With the default splits, note 40 plays pedal key 16, while note 48 fails the strict
    // comparison and becomes upper-manual key 12.
    if (note < c.split_point && in_pedal(note)) return pedal(note);
    if (in_manual(note)) return manual(note < c.lower_split_point ? kLowerManual : kUpperManual, note);
    return std::nullopt;
}

void clear_routes(NoteRoutes& routes) noexcept {
    for (auto& slot : routes) slot.fill(NoteRoute{});
}

void reset_routes(NoteRoutes& routes, kestrune::channels::HeldNoteMask& held) noexcept {
    for (auto& slot : routes) {
        for (int n = 0; n < 128; ++n) {
            // Must run before clear_routes, as only the stored division tells which notes were
            // routed.
            if (slot[static_cast<std::size_t>(n)].division != kFree) held.clear(static_cast<std::uint8_t>(n));
        }
    }
    clear_routes(routes);
}

}  // namespace quorle
