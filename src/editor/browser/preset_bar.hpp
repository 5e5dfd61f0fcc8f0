// The preset bar in the header: previous / next preset, and the main button with the preset's
// name, the modified mark, the status line or the category, which opens and closes the preset
// browser. A pure view: it produces browser messages that the header maps into shell messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pallidor/src/shell/browser_state.hpp"
#include "src/editor/theme.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor::browser {

using pallidor::shell::BrowserMessage;

// (text, is-error) while the shell's status line has a deadline.
using StatusView = std::optional<std::pair<std::string_view, bool>>;

toolkit::Element<BrowserMessage> preset_bar(std::uint8_t current, bool modified, StatusView status);

// The dark panel around the preset bar and the copy / paste buttons.
template <class M>
toolkit::Element<M> preset_panel(toolkit::Element<M> content) {
    return toolkit::Container<M>(std::move(content))
        .height(toolkit::Length::fixed(32))
        .padding(toolkit::Padding(2, 4))
        .align_y(toolkit::Alignment::Center)
        .style(theme::dark_panel_style);
}

}  // namespace quorle::editor::browser
