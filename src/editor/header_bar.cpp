/*
 * Builds the editor's top row from left to right out of the props, leaving out optional parts that
 * are unset. The props arrive by value and are consumed: messages, elements and the scope handle
 * are moved into the row, so one HeaderBarProps serves one build. Presses in the preset bar come
 * back wrapped as shell messages through map, while the copy, paste and extra buttons carry their
 * finished Message from the start. Icons are font glyphs: an IconKind is a code point that utf8
 * encodes into the text of an ordinary button.
 */
#include "src/editor/header_bar.hpp"

#include "pallidor/src/displays/scope_display.hpp"
#include "src/editor/browser/preset_bar.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;

namespace {

constexpr float kLineHeight = 1.3f;

tk::Text label_text(std::string s, float size, tk::Font font = tk::Font::geist()) {
    return tk::text(std::move(s))
        .with_size(size)
        .with_line_height(tk::LineHeight::relative(kLineHeight))
        .with_font(std::move(font));
}

}  // namespace

// Picks one to four bytes by the size of cp: the lead byte carries the top bits, each further byte
// the next six under 0x80. IconKind::Copy, 0xE1CA, takes the three-byte branch: 0xE1CA >> 12 is
// 0xE, giving 0xEE, then 0x07 and 0x0A give 0x87 and 0x8A. cp is expected to be a valid code
// point, since the branches test only its size.
std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

Element tooltip_label(const std::string& label) {
    return tk::container<Message>(label_text(label, 11).with_color(theme::TEXT))
        .padding({4, 8})
        .style(theme::chip_container_style);
}

// The enum value itself is the code point, so a new icon needs only an enumerator, provided the
// icon font has the glyph. The label fills the fixed 26 px button and is centred, so glyphs of
// different widths leave the button's width unchanged.
Element icon_button(IconKind kind, const std::string& label, Message message) {
    Element b = tk::button<Message>(label_text(utf8(static_cast<char32_t>(kind)), 14, tk::Font::icons())
                                        .with_width(tk::Length::fill())
                                        .align(tk::Alignment::Center))
                    .width(tk::Length::fixed(26))
                    .padding({4, 0})
                    .style(theme::icon_button_style)
                    .on_press(std::move(message));
    return tk::tooltip<Message>(std::move(b), tooltip_label(label), tk::TooltipPosition::Bottom).gap(0).padding(5);
}

Element header_bar(const pallidor::shell::EditorShell& shell, HeaderBarProps props, std::uint8_t current_preset,
                   bool modified, const std::function<Message(ShellMessage)>& map) {
    tk::Row<Message> bar;

    // 1. Title block.
    tk::Row<Message> title;
    title.add(label_text(props.title, 16, tk::Font::geist(tk::Weight::SemiBold)).with_color(theme::TEXT));
    if (props.subtitle) title.add(label_text(*props.subtitle, 11).with_color(theme::DIM_TEXT));
    bar.add(
        std::move(title).width(tk::Length::fixed(props.title_width)).spacing(scaled_8()).align(tk::Alignment::Center));

    // 2. Extra title content.
    if (props.title_extra) bar.add(std::move(*props.title_extra));

    // 3. Preset panel: the status line shows while it has a deadline.
    Element preset = browser::preset_bar(current_preset, modified, pallidor::shell::visible_status(shell))
                         .map([map](pallidor::shell::BrowserMessage m) {
                             // map is captured by copy because the element keeps this callback
                             // after header_bar has returned, when the caller's function may be
                             // gone.
                             return map(pallidor::shell::shell_msg::Browser{std::move(m)});
                         });
    // Copy decides the layout: without copy_message the preset bar stands alone, and a
    // paste_message given by itself shows no button.
    const bool with_buttons = props.copy_message.has_value();
    Element content = [&]() -> Element {
        if (!with_buttons) return std::move(preset);
        tk::Row<Message> r;
        // The preset bar fills what the divider and the buttons leave of the panel's fixed width.
        r.add(tk::container<Message>(std::move(preset)).width(tk::Length::fill()));
        r.add(tk::container<Message>(tk::Space{})
                  .width(tk::Length::fixed(1))
                  .height(tk::Length::fixed(18))
                  .style([](tk::ContainerStatus s) { return theme::fill_style(theme::RULE, s); }));
        r.add(icon_button(IconKind::Copy, "Copy preset", std::move(*props.copy_message)));
        if (props.paste_message) r.add(icon_button(IconKind::Paste, "Paste preset", std::move(*props.paste_message)));
        return std::move(r).spacing(2).align(tk::Alignment::Center);
    }();
    // An explicit preset_width wins even when buttons are present; otherwise the panel is 360 wide
    // with them and 300 without.
    const float panel_width =
        props.preset_width.value_or(with_buttons ? kPresetPanelWidthWithButtons : kPresetPanelWidth);
    bar.add(tk::container<Message>(std::move(content))
                .height(tk::Length::fixed(kPresetPanelHeight))
                .padding({2, 4})
                .align_y(tk::Alignment::Center)
                .width(tk::Length::fixed(panel_width))
                .style(theme::dark_panel_style));

    // 4. Extra buttons.
    if (!props.extra_buttons.empty()) {
        tk::Row<Message> extra;
        for (auto& [label, message] : props.extra_buttons)
            extra.add(tk::button<Message>(label_text(label, 11))
                          .height(tk::Length::fixed(32))
                          .padding({8, 10})
                          .style(theme::toggle_pill_style)
                          .on_press(std::move(message)));
        bar.add(std::move(extra).spacing(scaled_6()));
    }

    // 5. Spacer.
    bar.add(tk::horizontal_space());

    // 6. Page tabs.
    if (!props.tabs.empty()) {
        tk::Row<Message> tabs;
        for (std::size_t i = 0; i < props.tabs.size(); ++i) {
            // A selected_tab at or past the number of tabs highlights none. When on_tab is empty,
            // a press sends to_set_page(i) instead.
            const bool selected = i == props.selected_tab;
            tabs.add(tk::button<Message>(label_text(props.tabs[i], 12,
                                                    tk::Font::geist(selected ? tk::Weight::Medium : tk::Weight::Normal))
                                             .with_width(tk::Length::fill())
                                             .align(tk::Alignment::Center))
                         .width(tk::Length::fill())
                         .height(tk::Length::fixed(24))
                         .padding({5, 8})
                         .style([selected](tk::ButtonStatus s) { return theme::tab_button_style(selected, s); })
                         .on_press(props.on_tab ? props.on_tab(i) : to_set_page(i)));
        }
        bar.add(tk::container<Message>(std::move(tabs).spacing(2))
                    .padding(2)
                    .width(tk::Length::fixed(props.tabs_width))
                    .style(theme::header_style));
    }

    // 7. Scope.
    if (props.scope) {
        pallidor::displays::ScopeDisplay scope;
        scope.width = tk::Length::fixed(kScopeWidth);
        scope.height = tk::Length::fixed(kScopeHeight);
        scope.capture = std::move(props.scope);
        scope.trace = theme::ACCENT;
        bar.add(pallidor::displays::scope_element<Message>(std::move(scope)));
    }

    // With scaled_12() at 12, the parts stand 12 apart and the row keeps 9 at each side.
    return std::move(bar)
        .height(tk::Length::fixed(kHeaderHeight))
        .padding({0, scaled_12() - 3})
        .spacing(scaled_12())
        .align(tk::Alignment::Center);
}

}  // namespace quorle::editor
