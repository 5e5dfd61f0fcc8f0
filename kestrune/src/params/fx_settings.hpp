// The plain record of every stored effect value, exchanged by factory presets, the preset text
// and the parameter defaults. The fields come from the effect tables (fx_tables/): named by their
// preset-text keys, in the order the preset text writes them. Floats are plain values in the
// units of the matching parameter; enumeration fields are indices of the named enumeration.
//
// The default member values are the "Init" sound's settings.
#pragma once

#include <array>
#include <cstdint>

#include "kestrune/src/params/fx_enums.hpp"
#include "kestrune/src/params/fx_tables/fx_table.hpp"

namespace kestrune::params {

// The eight effect kinds; also the index of every per-kind array.
enum class FxKind : std::uint8_t {
    Filter = 0,
    Distortion = 1,
    Chorus = 2,
    Flanger = 3,
    Delay = 4,
    Reverb = 5,
    EQ = 6,
    Rotary = 7
};

inline constexpr std::size_t kFxKindCount = 8;

inline constexpr std::array<FxKind, kFxKindCount> kAllFxKinds = {
    FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
    FxKind::Delay,  FxKind::Reverb,     FxKind::EQ,     FxKind::Rotary,
};

// The chain order a new instance starts with.
inline constexpr std::array<FxKind, kFxKindCount> kDefaultFxOrder = {
    FxKind::Filter,  FxKind::Distortion, FxKind::EQ,     FxKind::Chorus,
    FxKind::Flanger, FxKind::Delay,      FxKind::Rotary, FxKind::Reverb,
};

const char* fx_kind_name(FxKind kind) noexcept;

struct FxSettings {
    // One field per stored row of the effect tables, named by its preset-text key.
#define KFX_FLOAT(group, member, host, setting, init, ...) float setting = init;
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, ...) float setting = init;
#define KFX_ENUM(group, member, host, setting, init, ...) std::uint8_t setting = static_cast<std::uint8_t>(init);
#define KFX_INT(group, member, host, setting, init, ...) std::uint8_t setting = init;
#define KFX_BOOL(group, member, host, setting, init, ...) bool setting = init;
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

    friend bool operator==(const FxSettings&, const FxSettings&) = default;
};

// The "Init" sound's effect settings.
constexpr FxSettings init_fx_settings() noexcept { return FxSettings{}; }

}  // namespace kestrune::params
