/*
 * Turns the variable's text into a page number, falling back to the Organ page when it is unset or
 * does not parse.
 */
#include "src/editor/start_page.hpp"

#include <cstdlib>
#include <limits>

namespace quorle::editor {

std::optional<Page> parse_page(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    Page value = 0;
    constexpr Page kMax = std::numeric_limits<Page>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const Page digit = static_cast<Page>(c - '0');
        // Tested before multiplying, so the sum cannot wrap: after 1844674407370955161 a 5 fits
        // and a 6 is refused.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

Page start_page_from_env() {
    const char* text = std::getenv(kStartPageVariable);
    if (!text) return kOrganPage;
    return parse_page(text).value_or(kOrganPage);
}

}  // namespace quorle::editor
