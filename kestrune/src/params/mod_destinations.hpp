// The modulation destinations: the two rotary switches, then one float destination per
// modulatable row of the effect tables (fx_tables/), each under the number its row gives. A
// destination's number is saved with a sound and in the hosts' automation: never renumber one;
// a new one takes the next number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrune/src/params/fx_settings.hpp"
#include "kestrune/src/params/fx_tables/fx_table.hpp"

namespace kestrune::params {

enum class ModDestination : std::uint8_t {
    None = 0,
    FxRotarySpeed = 1,
    FxRotaryBrake = 2,
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, ...) dest = dest_number,
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
};

// Destinations from this one on are float parameters: float index = destination - 3.
inline constexpr std::uint8_t kFirstFloatDestination = 3;
#define KFX_MOD_FLOAT(...) +1
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
inline constexpr std::size_t kFloatDestinationCount = 0 KESTRUNE_FX_KIND_ROWS;
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
inline constexpr std::size_t kModDestinationCount = kFirstFloatDestination + kFloatDestinationCount;

// The float index (0..) of a float destination, for naming one in code.
constexpr std::uint8_t float_destination(ModDestination d) noexcept {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(d) - kFirstFloatDestination);
}

struct ModDestinationInfo {
    std::string_view host_name;  // what hosts list
    std::string_view id;
    std::string_view display;      // what the editor shows: the parameter's name
    FxKind kind = FxKind::Rotary;  // the effect whose parameter it moves
};

// Indexed by destination number.
inline constexpr std::array<ModDestinationInfo, kModDestinationCount> kModDestinations = [] {
    std::array<ModDestinationInfo, kModDestinationCount> out{{
        {"None", "none", "Off"},
        {"FxRotarySpeed", "fx_rotary_speed", "Rotary Speed"},
        {"FxRotaryBrake", "fx_rotary_brake", "Rotary Brake"},
    }};
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, label, name, \
                      ...)                                                                                           \
    out[dest_number] = {#dest, dest_id, name, kind};
#define KFX_DESTINATION_INFO(Kind, group, Type, TABLE)         \
    {                                                          \
        [[maybe_unused]] constexpr FxKind kind = FxKind::Kind; \
        TABLE                                                  \
    }
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_TABLES(KFX_DESTINATION_INFO)
#undef KFX_DESTINATION_INFO
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return out;
}();

// Every destination number is given once: a gap or a repeat leaves an entry without an id.
static_assert(
    [] {
        for (const ModDestinationInfo& d : kModDestinations)
            if (d.id.empty()) return false;
        return true;
    }(),
    "the float destination numbers must run from 3 without a gap or a repeat");

}  // namespace kestrune::params
