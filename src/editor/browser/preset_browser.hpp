// The preset browser, shown by the page body in place of the page while it is open: a "Type"
// card of category chips with match counts, and a "Presets" card with the search field, the
// character chips, the matching presets and the key hints. A pure view of the shell's browser
// state and the current preset; every control produces a browser message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pallidor/src/shell/browser_state.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor::browser {

using pallidor::shell::BrowserMessage;
using pallidor::shell::BrowserState;

toolkit::Element<BrowserMessage> preset_browser(const BrowserState& browser, std::uint8_t current);

// A titled panel: the title (upper-cased) and an optional header element over the body.
toolkit::Element<BrowserMessage> browser_card(std::string title, std::optional<toolkit::Element<BrowserMessage>> header,
                                              toolkit::Element<BrowserMessage> body);
toolkit::Element<BrowserMessage> category_chip(std::uint8_t selected, std::string label, std::size_t count,
                                               std::uint8_t category);
toolkit::Element<BrowserMessage> key_hint(std::string key, std::string description);
toolkit::Element<BrowserMessage> status_dot(toolkit::Color colour);

}  // namespace quorle::editor::browser
