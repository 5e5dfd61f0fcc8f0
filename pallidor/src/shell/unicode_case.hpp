// Full Unicode case mapping of UTF-8 text: the preset browser's search compares lower-cased
// texts, and card titles show upper-cased ones. Mappings may change the length ("ß" becomes
// "SS", "İ" becomes "i̇"); a capital sigma lower-cases to the final form at the end of a word.
// Invalid UTF-8 is read as U+FFFD. GUI thread; allocates the result.
#pragma once

#include <string>
#include <string_view>

namespace quorle::pallidor::shell {

std::string to_lower_full(std::string_view utf8);
std::string to_upper_full(std::string_view utf8);

}  // namespace quorle::pallidor::shell
