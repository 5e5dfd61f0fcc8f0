// Conversions between the effect parameters and the plain effect record FxSettings:
// the snapshot of the current values, and the edit list that makes the parameters match a
// record (as a loaded or pasted sound does). GUI thread; the edit lists allocate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "kestrune/src/params/param_edit.hpp"

namespace kestrune::params {

inline constexpr std::uint8_t kNoModVia = 255;

// One modulation slot as plain values.
struct ModSlotState {
    float amount = 0.0f;
    std::uint8_t dst = 0;          // ModDestination 1..25, else 0 (None)
    std::uint8_t via = kNoModVia;  // a ModSource index, or kNoModVia
    std::uint8_t src = 0;          // ModSource index
    bool flip = false;
    bool bypass = false;

    friend bool operator==(const ModSlotState&, const ModSlotState&) = default;
};

// The slot's current parameter values, with out-of-table indices made safe.
ModSlotState mod_slot_state(const ModSlotParams& slot) noexcept;

// The record of the parameters' current values; enumeration indices outside their tables
// become the first value.
FxSettings fx_settings_snapshot(const FxParams& fx) noexcept;

inline constexpr std::size_t kFxValueEditCount = 58;
inline constexpr std::size_t kFxDefaultEditCount = 12;
inline constexpr std::size_t kFxSettingsEditCount = kFxValueEditCount + kFxKindCount + kFxDefaultEditCount;  // 78

// The 78 edits that make the effect parameters match `settings`: the 58 stored values, the
// eight On switches (on when the effect's mix is above 0, or when an active modulation slot
// aims at one of its parameters) and the 12 edits of fx_default_edits.
std::vector<ParamEdit> fx_settings_edits(FxParams& fx, const FxSettings& settings,
                                         std::span<const ModSlotState, kModSlotCount> slots);

// The eight chain slots to the default order, the three sync choices to the free rate and the
// reverb pre-delay to 0 s.
std::vector<ParamEdit> fx_default_edits(FxParams& fx);

// The effect whose parameters a float destination (3..25) belongs to; none for 0..2 (the
// rotary switches) and anything beyond the table.
std::optional<FxKind> fx_kind_of_destination(std::uint8_t dst) noexcept;

}  // namespace kestrune::params
