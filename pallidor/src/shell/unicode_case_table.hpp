// The generated Unicode case data behind unicode_case.hpp. Every table is sorted by code point.
#pragma once

#include <cstdint>
#include <span>

namespace quorle::pallidor::shell::unicode_case {

// A code point whose full mapping is one other code point.
struct CaseEntry {
    std::uint32_t from;
    std::uint32_t to;
};

// A code point whose full mapping is two or three code points (for example U+00DF to "SS").
struct CaseEntryMulti {
    std::uint32_t from;
    std::uint8_t count;
    std::uint32_t to[3];
};

// Inclusive code-point range.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

std::span<const CaseEntry> lower_single() noexcept;
std::span<const CaseEntryMulti> lower_multi() noexcept;
std::span<const CaseEntry> upper_single() noexcept;
std::span<const CaseEntryMulti> upper_multi() noexcept;
// Cased letters that are not case-ignorable: the characters that end the search for a final
// sigma's neighbours with a cased letter.
std::span<const CodeRange> cased_stop() noexcept;
// Case-ignorable characters that the final-sigma search skips.
std::span<const CodeRange> case_ignorable() noexcept;

}  // namespace quorle::pallidor::shell::unicode_case
