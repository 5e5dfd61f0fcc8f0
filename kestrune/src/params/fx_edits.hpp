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
    std::uint8_t dst = 0;          // a ModDestination, 0 (None) for anything beyond them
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

// The stored rows of the effect tables, and the rows a loaded sound sets back to their defaults.
#define KFX_FLOAT(...) +1
#define KFX_MOD_FLOAT(...) +1
#define KFX_ENUM(...) +1
#define KFX_INT(...) +1
#define KFX_BOOL(...) +1
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
inline constexpr std::size_t kFxValueEditCount = 0 KESTRUNE_FX_STORED_ROWS;
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
#define KFX_SYNC(...) +1
#define KFX_FREE_FLOAT(...) +1
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
inline constexpr std::size_t kFxDefaultEditCount = kFxSlotCount KESTRUNE_FX_STORED_ROWS;
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
inline constexpr std::size_t kFxSettingsEditCount = kFxValueEditCount + kFxKindCount + kFxDefaultEditCount;

// The edits that make the effect parameters match `settings`: the stored values, the eight On
// switches (on when the effect's mix is above 0, or when an active modulation slot aims at one
// of its parameters) and the edits of fx_default_edits.
std::vector<ParamEdit> fx_settings_edits(FxParams& fx, const FxSettings& settings,
                                         std::span<const ModSlotState, kModSlotCount> slots);

// The eight chain slots to the default order, and the parameters that are not part of a sound
// (the sync choices, the reverb pre-delay) to their defaults.
std::vector<ParamEdit> fx_default_edits(FxParams& fx);

// The effect whose parameters a float destination belongs to; none for 0..2 (the rotary
// switches) and anything beyond the destinations.
std::optional<FxKind> fx_kind_of_destination(std::uint8_t dst) noexcept;

}  // namespace kestrune::params
