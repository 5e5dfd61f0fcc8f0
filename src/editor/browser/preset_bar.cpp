#include "src/editor/browser/preset_bar.hpp"

#include <string>

#include "src/editor/ui_scale.hpp"

namespace quorle::editor::browser {

namespace {

namespace tk = toolkit;
namespace sh = pallidor::shell;
using Msg = BrowserMessage;

constexpr const char* kCaretDown = "\xEE\x84\xB6";  // Phosphor caret-down, U+E136

tk::Element<Msg> arrow_button(const char* glyph, sh::StepDirection direction) {
    return tk::Button<Msg>(tk::text(glyph).with_size(16).align(tk::Alignment::Center).with_width(tk::Length::fill()))
        .width(tk::Length::fixed(28))
        .padding(tk::Padding(2, 0))
        .style(theme::icon_button_style)
        .on_press(sh::browser::Step{direction});
}

}  // namespace

tk::Element<Msg> preset_bar(std::uint8_t current, bool modified, StatusView status) {
    tk::Row<Msg> label = tk::Row<Msg>().spacing(scaled_4()).align(tk::Alignment::Center);
    label.add(tk::text(std::string(sh::preset_name(current)))
                  .with_size(12)
                  .with_line_height(tk::LineHeight::relative(1.3f))
                  .with_color(theme::TEXT));
    if (modified) label.add(tk::text("*").with_size(12).with_color(theme::ACCENT));
    if (status) {
        label.add(tk::text(std::string(status->first))
                      .with_size(11)
                      .with_line_height(tk::LineHeight::relative(1.3f))
                      .with_color(status->second ? theme::ACCENT : theme::TEXT));
    } else {
        label.add(tk::text(std::string(sh::preset_category_name(sh::preset_category(current))))
                      .with_font(tk::Font::mono())
                      .with_size(10.5f)
                      .with_line_height(tk::LineHeight::relative(1.3f))
                      .with_color(theme::DIM_TEXT));
    }
    label.add(tk::text(kCaretDown).with_font(tk::Font::icons()).with_size(11).with_color(theme::DIM_TEXT));

    // A modified sound is not remembered: going back from the browser then loads nothing.
    const std::uint8_t remembered = modified ? sh::kNoPreset : current;
    tk::Element<Msg> main = tk::Button<Msg>(std::move(label))
                                .width(tk::Length::fill())
                                .padding(tk::Padding(4, 6))
                                .style(theme::icon_button_style)
                                .on_press(sh::browser::Toggle{remembered});

    return tk::Row<Msg>()
        .spacing(2)
        .align(tk::Alignment::Center)
        .push(arrow_button("\u2039", sh::StepDirection::Backward))
        .push(std::move(main))
        .push(arrow_button("\u203A", sh::StepDirection::Forward));
}

}  // namespace quorle::editor::browser
