// The X/Y pad targets of each effect: the float parameters a pad axis can drive, and the pair
// of targets the effect's pad currently drives. GUI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrune/src/params/fx.hpp"

namespace kestrune::params {

inline constexpr std::uint8_t kNotModDestination = 255;

struct FxPadTarget {
    std::string_view label;
    FloatParam* param = nullptr;
    std::uint8_t destination = kNotModDestination;  // float destination index, or 255
};

// Number of targets per FxKind (none is empty): the pad column of each effect's table.
#define KFX_PAD_ROW(pad) +((pad) >= 0 ? 1 : 0)
#define KFX_FLOAT(group, member, host, setting, init, text, frame, pad, ...) KFX_PAD_ROW(pad)
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, ...) \
    KFX_PAD_ROW(pad)
#define KFX_FREE_FLOAT(group, member, host, init, pad, ...) KFX_PAD_ROW(pad)
#define KFX_PAD_COUNT(Kind, group, Type, TABLE) std::size_t{0 TABLE},
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
inline constexpr std::array<std::size_t, kFxKindCount> kFxPadTargetCounts = {KESTRUNE_FX_TABLES(KFX_PAD_COUNT)};
#undef KFX_PAD_COUNT
#undef KFX_PAD_ROW
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

constexpr std::size_t fx_pad_target_count(FxKind kind) noexcept {
    const auto k = static_cast<std::size_t>(kind);
    return k < kFxPadTargetCounts.size() ? kFxPadTargetCounts[k] : 0;
}

// The kind's targets in pad-picker order.
std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind);

// (x, y) indices into the kind's targets: the pad pair's values clamped into the list, y moved
// to the next target when both name the same one.
std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& fx, FxKind kind) noexcept;

}  // namespace kestrune::params
