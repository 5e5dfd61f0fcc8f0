/*
 * Reads the two modulation slots into plain snapshots, answers queries on them and builds
 * parameter edits that go back to the caller instead of being applied here. The queries see the
 * slots as they were when take_snapshots ran. The edit builders take the live slots as well, since
 * an edit has to refer to a real parameter. No state is kept between calls.
 */
#include "pallidor/src/modulation/slot_pairs.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::pallidor::modulation {

namespace kp = kestrune::params;

Snapshots take_snapshots(const kp::ModMatrixParams& slots) {
    return {kp::mod_slot_state(slots.slots[0]), kp::mod_slot_state(slots.slots[1])};
}

bool is_destination(std::uint8_t d) { return d >= kFirstDestination && d <= kLastDestination; }
bool is_source(std::uint8_t s) { return s < kp::kModSourceCount; }

// slot_clear_edit changes only the destination, so a cleared slot still carries its old source.
// The test for 0 keeps such a slot from matching a query for destination 0.
bool holds_pair(const SlotSnapshot& slot, std::uint8_t source, std::uint8_t destination) {
    return slot.dst != 0 && slot.src == source && slot.dst == destination;
}

std::vector<kp::ParamEdit> slot_edits(kp::ModSlotParams& slot, std::uint8_t source, std::uint8_t destination,
                                      float amount) {
    return {kp::enum_edit(slot.src, source), kp::enum_edit(slot.dst, destination), kp::float_edit(slot.amt, amount)};
}

kp::ParamEdit slot_clear_edit(kp::ModSlotParams& slot) { return kp::enum_edit(slot.dst, 0); }

std::vector<SourceDestination> unused_mod_pairs(std::span<const std::uint8_t> sources, const Snapshots& snapshots) {
    std::vector<SourceDestination> out;
    for (const std::uint8_t s : sources) {
        for (std::uint8_t d = kFirstDestination; d <= kLastDestination; ++d) {
            const bool taken = std::any_of(snapshots.begin(), snapshots.end(),
                                           [&](const SlotSnapshot& slot) { return slot.src == s && slot.dst == d; });
            if (!taken) out.emplace_back(s, d);
        }
    }
    return out;
}

std::optional<SourceDestination> first_free_mod_pair(std::span<const std::uint8_t> sources,
                                                     const Snapshots& snapshots) {
    // Short lists (at most 13 x 25 pairs): the first of the full list is cheap enough.
    const auto pairs = unused_mod_pairs(sources, snapshots);
    // Two slots can take at most two of a source's 25 destinations, so only an empty source list
    // ends here.
    if (pairs.empty()) return std::nullopt;
    return pairs.front();
}

std::vector<kp::ParamEdit> pair_clear_edits(kp::ModMatrixParams& slots, const Snapshots& snapshots, std::uint8_t source,
                                            std::uint8_t destination) {
    std::vector<kp::ParamEdit> out;
    if (!is_destination(destination)) return out;
    // Index i must mean the same slot in both arrays. If both slots hold the pair, both are
    // cleared.
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (holds_pair(snapshots[i], source, destination)) out.push_back(slot_clear_edit(slots.slots[i]));
    return out;
}

std::pair<float, float> mod_range(const SlotSnapshot& slot) {
    if (slot.bypass) return {0.0f, 0.0f};
    const bool bipolar = kp::mod_source_is_bipolar(static_cast<kp::ModSource>(slot.src));
    // Flip exchanges the lower ends: a bipolar source goes from -1..1 to 0..1, a unipolar one the
    // other way.
    const float a = bipolar != slot.flip ? -1.0f : 0.0f;
    float lo = a, hi = 1.0f;
    if (slot.via != kp::kNoModVia) {
        const float b = kp::mod_source_is_bipolar(static_cast<kp::ModSource>(slot.via)) ? -1.0f : 0.0f;
        // The extremes of a product of two intervals lie at their corners: a = 0 and b = -1 give
        // 0, -1, 0 and 1, hence -1..1.
        lo = std::min({a, b, a * b});
        hi = std::max({a, b, a * b, 1.0f});
    }
    float low = lo * slot.amount, high = hi * slot.amount;
    // A negative amount reverses the ends: 0..1 at -0.5 gives 0 and -0.5, swapped to -0.5..0.
    if (low > high) std::swap(low, high);
    if (std::isnan(high)) return {low, low};
    return {low, high};
}

std::vector<SlotOnTarget> slots_for_destination(const Snapshots& snapshots,
                                                std::span<const std::uint8_t> destinations) {
    std::vector<SlotOnTarget> out;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const SlotSnapshot& s = snapshots[i];
        if (s.dst == 0 || std::find(destinations.begin(), destinations.end(), s.dst) == destinations.end()) continue;
        // Slots are numbered from 1 here, and a bypassed slot is listed too.
        out.push_back({i + 1, s.amount, s.dst, s.src});
    }
    return out;
}

std::vector<SlotSnapshot> slots_for_source(const Snapshots& snapshots, const ModDragState& state) {
    std::vector<SlotSnapshot> out;
    for (const SlotSnapshot& s : snapshots)
        if (state.selected == kNone || s.src == state.selected) out.push_back(s);
    return out;
}

}  // namespace quorle::pallidor::modulation
