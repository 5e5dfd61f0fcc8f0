// The two modulation slots as the editor sees them: plain snapshots, the three edits of a slot
// change, the pairs (source, destination) no slot holds yet, the depth interval a slot can
// reach, and which slots act on a destination or come from the selected source. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kestrune/src/params/matrix.hpp"
#include "kestrune/src/params/param_edit.hpp"
#include "pallidor/src/modulation/mod_drag_state.hpp"

namespace quorle::pallidor::modulation {

using Snapshots = std::array<SlotSnapshot, kestrune::params::kModSlotCount>;
using SourceDestination = std::pair<std::uint8_t, std::uint8_t>;

inline constexpr std::uint8_t kFirstDestination = 1;  // Rotary Speed
inline constexpr std::uint8_t kLastDestination = 25;  // EQ High Gain

// Both slots, slot 1 first, with out-of-range values read as source 0, destination Off, no via.
Snapshots take_snapshots(const kestrune::params::ModMatrixParams& slots);

bool is_destination(std::uint8_t d);  // 1..25
bool is_source(std::uint8_t s);       // 0..12
bool holds_pair(const SlotSnapshot& slot, std::uint8_t source, std::uint8_t destination);

// Source, destination and amount of one slot, in that order.
std::vector<kestrune::params::ParamEdit> slot_edits(kestrune::params::ModSlotParams& slot, std::uint8_t source,
                                                    std::uint8_t destination, float amount);
// One edit setting the slot's destination to Off.
kestrune::params::ParamEdit slot_clear_edit(kestrune::params::ModSlotParams& slot);

// The pairs of the listed sources with destinations 1..25, source-major, that neither slot
// holds.
std::vector<SourceDestination> unused_mod_pairs(std::span<const std::uint8_t> sources, const Snapshots& snapshots);
std::optional<SourceDestination> first_free_mod_pair(std::span<const std::uint8_t> sources, const Snapshots& snapshots);

// One Off edit per slot that holds exactly (source, destination), in slot order; none for a
// destination outside 1..25.
std::vector<kestrune::params::ParamEdit> pair_clear_edits(kestrune::params::ModMatrixParams& slots,
                                                          const Snapshots& snapshots, std::uint8_t source,
                                                          std::uint8_t destination);

// The depth interval (low <= high) a slot reaches, in the destination's normalized units.
std::pair<float, float> mod_range(const SlotSnapshot& slot);

struct SlotOnTarget {
    std::uint64_t slot = 1;  // 1 or 2
    float amount = 0;
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
};
std::vector<SlotOnTarget> slots_for_destination(const Snapshots& snapshots, std::span<const std::uint8_t> destinations);
// The snapshots of the selected source's slots, or all of them when nothing is selected.
std::vector<SlotSnapshot> slots_for_source(const Snapshots& snapshots, const ModDragState& state);

}  // namespace quorle::pallidor::modulation
