// UTF-8 <-> UTF-16 for the Win32 window (key text, clipboard). Invalid input never fails:
// malformed UTF-8 and unpaired surrogates become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quorle::windowing {

std::wstring utf16_of_utf8(std::string_view utf8);
std::string utf8_of_utf16(std::wstring_view utf16);

}  // namespace quorle::windowing
