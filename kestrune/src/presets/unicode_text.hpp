// UTF-8 helpers for text typed or pasted by a user: repair of invalid byte sequences and
// trimming of the Unicode White_Space characters.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::presets {

// The text with every maximal invalid UTF-8 subsequence replaced by U+FFFD, as a clipboard
// facility hands over text. Valid text comes back unchanged.
std::string utf8_repaired(std::string_view text);

// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c) noexcept;

// Removes White_Space characters from both ends of valid UTF-8 text. A byte-order mark
// (U+FEFF) is not white space and stays.
std::string_view trim_unicode(std::string_view text) noexcept;

}  // namespace kestrune::presets
