// The modulation sources' colours and codes, the mapping between the modulatable effect float
// parameters (FxModTarget 0..) and the float modulation destinations (3..), and the amount
// text of a slot. Pure; GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestrune/src/params/mod_destinations.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "toolkit/core/color.hpp"

namespace quorle::pallidor::modulation {

// A modulatable effect float parameter: its ModDestination minus 3.
using FxModTarget = std::uint8_t;
inline constexpr std::size_t kFxModTargetCount = kestrune::params::kFloatDestinationCount;
inline constexpr std::uint8_t kNoTarget = 255;

inline constexpr std::array<toolkit::Color, 13> kModSourceColors = {
    displays::ACCENT,
    displays::CYAN,
    toolkit::Color::hex(0xCB63B6),
    toolkit::Color::hex(0x5ECE6D),
    displays::DELAY_BLUE,
    toolkit::Color::hex(0x4DBBBB),
    toolkit::Color::hex(0xE6C44A),
    toolkit::Color::hex(0xA98BE8),
    toolkit::Color::hex(0xE8697A),
    toolkit::Color::hex(0xB0B6BE),
    toolkit::Color::hex(0xC7D26B),
    toolkit::Color::hex(0x7FD6B0),
    toolkit::Color::hex(0x3FA886),
};
inline constexpr std::array<std::string_view, 13> kSourceCodes = {"E1", "E2", "L1", "L2", "VL", "KT", "MW",
                                                                  "PB", "AT", "RN", "BR", "PD", "PL"};

// The colour of a source; any other byte gets source 0's.
toolkit::Color mod_source_color(std::uint8_t source);
std::string_view mod_source_code(std::uint8_t source);

// t + 3 for a target below kFxModTargetCount; 255 for every other byte, the empty target 255 included, so that an
// empty target never names a destination.
std::uint8_t mod_destination_index(FxModTarget target);
// d - 3 for a float destination, else 255. Inverse of mod_destination_index.
FxModTarget enum_position(std::uint8_t destination);

enum class AmountKind : std::uint8_t { Plain = 0, Pitch = 1, Octaves = 2, Switch = 3 };
// The amount as shown beside a slot: "+0.50", "+75 ct" / "+6.0 st", "-1.0 oct", "at 50%" /
// "never" (the source level at which a switch destination trips).
std::string mod_amount_text(AmountKind kind, float amount);

}  // namespace quorle::pallidor::modulation
