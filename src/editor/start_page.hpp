// Which page a new editor window shows: the environment variable SYNTH_PAGE, read on every
// opening. 0 is the Organ page, any other value the FX page; anything unreadable means 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorle::editor {

using Page = std::uint64_t;
inline constexpr Page kOrganPage = 0;
inline constexpr Page kFxPage = 1;
inline constexpr const char* kStartPageVariable = "SYNTH_PAGE";

// An unsigned decimal with at most one leading "+"; none for anything else (signs, spaces,
// other characters, empty, or above 2^64 - 1).
std::optional<Page> parse_page(std::string_view text);

// The page SYNTH_PAGE asks for; 0 when unset or malformed.
Page start_page_from_env();

}  // namespace quorle::editor
