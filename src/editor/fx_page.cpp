#include "src/editor/editor_program.hpp"
#include "src/editor/mod_strip.hpp"
#include "src/editor/theme.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;

tk::Element<Message> fx_page(const QuorleGui& s) {
    tk::Column<Message> page;
    page.add(mod_strip(s));
    page.add(tk::container<Message>(tk::Space{}).width(tk::Length::fill()).height(tk::Length::fill()).style(
        theme::card_text_style));
    return std::move(page).spacing(3).width(tk::Length::fill()).height(tk::Length::fill());
}

}  // namespace quorle::editor
