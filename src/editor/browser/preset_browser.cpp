#include "src/editor/browser/preset_browser.hpp"

#include <algorithm>

#include "pallidor/src/shell/unicode_case.hpp"
#include "src/editor/layout_helpers.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor::browser {

namespace {

namespace tk = toolkit;
namespace sh = pallidor::shell;
using Msg = BrowserMessage;

constexpr float kTypeCardWidth = 176;
constexpr float kRowHeight = 26;
// The title row of a card is as tall as its tallest possible header element, the "Clear" chip
// (11 px text at line height 1.3, 1 px above and below), so cards with and without it line up.
constexpr float kCardHeadHeight = 11 * 1.3f + 2;
constexpr tk::Color kUnlitDot = theme::FAINT;
const tk::LineHeight kLine13 = tk::LineHeight::relative(1.3f);

tk::Element<Msg> preset_row(std::uint8_t preset, bool current) {
    std::string tags;
    for (const std::string_view label : sh::character_tag_labels(sh::preset_tag_set(preset))) {
        if (!tags.empty()) tags += " \u00B7 ";
        tags += label;
    }
    tk::Element<Msg> bar = tk::Container<Msg>(tk::horizontal_space(tk::Length::fixed(3)))
                               .width(tk::Length::fixed(3))
                               .height(tk::Length::fill())
                               .style([current](tk::ContainerStatus s) {
                                   return theme::fill_style(current ? theme::ACCENT : tk::kTransparent, s);
                               });
    tk::Row<Msg> content = tk::Row<Msg>()
                               .spacing(scaled_10())
                               .align(tk::Alignment::Center)
                               .height(tk::Length::fill())
                               .push(std::move(bar))
                               .push(tk::text(std::string(sh::preset_name(preset)))
                                         .with_font(tk::Font::geist(current ? tk::Weight::Medium : tk::Weight::Normal))
                                         .with_size(12)
                                         .with_line_height(kLine13)
                                         .with_color(current ? theme::ACCENT : theme::CAPTION)
                                         .with_width(tk::Length::fixed(220)))
                               .push(tk::text(std::string(sh::preset_category_name(sh::preset_category(preset))))
                                         .with_font(tk::Font::mono())
                                         .with_size(10.5f)
                                         .with_color(current ? theme::CAPTION : theme::AXIS_TEXT)
                                         .with_width(tk::Length::fixed(90)))
                               .push(tk::text(std::move(tags))
                                         .with_size(11)
                                         .with_color(current ? theme::CAPTION : theme::DIM_TEXT)
                                         .with_width(tk::Length::fill()));
    return tk::Button<Msg>(std::move(content))
        .width(tk::Length::fill())
        .height(tk::Length::fixed(kRowHeight))
        .padding(tk::Padding(0, scaled_10()))
        .style([current](tk::ButtonStatus s) { return theme::chip_button_style(current, s); })
        .on_press(sh::browser::Select{preset});
}

tk::Element<Msg> tag_chip(sh::CharacterTag tag, bool selected) {
    return tk::Button<Msg>(tk::Row<Msg>()
                               .spacing(scaled_6())
                               .align(tk::Alignment::Center)
                               .push(status_dot(selected ? theme::ACCENT : kUnlitDot))
                               .push(tk::text(std::string(sh::character_tag_label(tag))).with_size(11)))
        .padding(tk::Padding(2, 8))
        .style([selected](tk::ButtonStatus s) { return theme::chip_button_style(selected, s); })
        .on_press(sh::browser::ToggleTag{static_cast<std::uint8_t>(tag)});
}

tk::Element<Msg> type_card(const BrowserState& browser, const sh::PresetList& matches) {
    const std::uint8_t selected = browser.filter.category;
    tk::Column<Msg> chips = tk::Column<Msg>().spacing(3).width(tk::Length::fill());
    chips.add(category_chip(selected, "All", matches.size(), sh::kAllCategories));
    for (std::uint8_t c = 0; c < kestrune::presets::kPresetCategoryCount; ++c) {
        const auto category = static_cast<kestrune::presets::PresetCategory>(c);
        const bool has_presets = std::any_of(browser.presets.begin(), browser.presets.end(),
                                             [&](std::uint8_t p) { return sh::preset_category(p) == category; });
        if (!has_presets) continue;
        const auto count = static_cast<std::size_t>(std::count_if(
            matches.begin(), matches.end(), [&](std::uint8_t p) { return sh::preset_category(p) == category; }));
        chips.add(category_chip(selected, std::string(sh::preset_category_name(category)), count, c));
    }
    const bool filtered = sh::browser_has_filters(browser);
    tk::Element<Msg> clear =
        tk::Button<Msg>(tk::text("Clear").with_size(11))
            .padding(tk::Padding(1, 7))
            .style([](tk::ButtonStatus s) { return theme::chip_button_style(false, s); })
            .on_press_maybe(filtered ? std::optional<Msg>(sh::browser::ClearFilters{}) : std::nullopt);
    tk::Element<Msg> list = tk::Scrollable<Msg>(std::move(chips)).width(tk::Length::fill()).height(tk::Length::fill());
    tk::Element<Msg> card = browser_card("Type", std::move(clear), std::move(list));
    return tk::Container<Msg>(std::move(card)).width(tk::Length::fixed(kTypeCardWidth)).height(tk::Length::fill());
}

tk::Element<Msg> presets_card(const BrowserState& browser, std::uint8_t current, const sh::PresetList& visible) {
    tk::Column<Msg> body = tk::Column<Msg>().spacing(scaled_8()).width(tk::Length::fill()).height(tk::Length::fill());
    body.add(tk::TextInput<Msg>("Search name, type or character\u2026", browser.filter.search)
                 .id(tk::Id{std::string(sh::kSearchFieldId)})
                 .on_input([](std::string text) -> Msg { return sh::browser::Search{std::move(text)}; })
                 .on_submit(sh::browser::Confirm{})
                 .size(12)
                 .padding(tk::Padding(8, 10))
                 .width(tk::Length::fill())
                 .style(theme::search_field_style));

    const sh::TagSet carried = sh::preset_tags(browser.presets, 0);
    if (carried != 0) {
        tk::Row<Msg> tags = tk::Row<Msg>().spacing(scaled_4()).align(tk::Alignment::Center);
        tags.add(tk::text("Character").with_size(11).with_color(theme::DIM_TEXT));
        for (std::uint8_t bit = 0; bit < sh::kCharacterTagCount; ++bit) {
            if (!(carried & (1u << bit))) continue;
            tags.add(tag_chip(static_cast<sh::CharacterTag>(bit), (browser.filter.tags & (1u << bit)) != 0));
        }
        body.add(std::move(tags));
    }

    tk::Element<Msg> list;
    if (visible.empty()) {
        list = tk::Container<Msg>(tk::text("No presets match. Clear the filters to see them all.")
                                      .with_size(12)
                                      .with_color(theme::DIM_TEXT))
                   .padding(tk::Padding(scaled_12()));
    } else {
        tk::Column<Msg> rows = tk::Column<Msg>().width(tk::Length::fill());
        for (const std::uint8_t p : visible) rows.add(preset_row(p, p == current));
        tk::Scrollable<Msg> scroll =
            tk::Scrollable<Msg>(std::move(rows)).width(tk::Length::fill()).height(tk::Length::fill());
        // Auditioning moves the current row: it is brought into view each time it changes.
        const auto at = std::find(visible.begin(), visible.end(), current);
        list = at == visible.end()
                   ? tk::Element<Msg>(std::move(scroll))
                   : tk::Element<Msg>(std::move(scroll).reveal(std::size_t(at - visible.begin()), current));
    }
    // The list's place fills the card either way, so the key hints stay at its foot.
    body.add(tk::Container<Msg>(std::move(list))
                 .padding(tk::Padding(scaled_4()))
                 .width(tk::Length::fill())
                 .height(tk::Length::fill()));
    body.add(tk::Row<Msg>()
                 .spacing(scaled_12())
                 .align(tk::Alignment::Center)
                 .push(key_hint("\u2191\u2193", "audition"))
                 .push(key_hint("Enter", "keep"))
                 .push(key_hint("Esc", "go back")));

    tk::Element<Msg> count = tk::text(std::to_string(visible.size()) + " of " + std::to_string(sh::kFactoryPresetCount))
                                 .with_font(tk::Font::mono())
                                 .with_size(11)
                                 .with_color(theme::DIM_TEXT);
    return browser_card("Presets", std::move(count), std::move(body));
}

}  // namespace

tk::Element<Msg> status_dot(tk::Color colour) {
    return tk::Container<Msg>(tk::horizontal_space(tk::Length::fixed(5)))
        .width(tk::Length::fixed(5))
        .height(tk::Length::fixed(5))
        .style([colour](tk::ContainerStatus s) { return theme::fill_style(colour, s); });
}

tk::Element<Msg> browser_card(std::string title, std::optional<tk::Element<Msg>> header, tk::Element<Msg> body) {
    tk::Row<Msg> head = tk::Row<Msg>()
                            .spacing(scaled_6())
                            .align(tk::Alignment::Center)
                            .width(tk::Length::fill())
                            .height(tk::Length::fixed(kCardHeadHeight));
    head.add(mono_label(sh::to_upper_full(title)));
    if (header) head.add(std::move(*header));
    tk::Element<Msg> strip = tk::Container<Msg>(std::move(head))
                                 .width(tk::Length::fill())
                                 .padding(tk::Padding(scaled_8()))
                                 .style(theme::card_container_style);
    tk::Element<Msg> content = tk::Container<Msg>(std::move(body))
                                   .width(tk::Length::fill())
                                   .height(tk::Length::fill())
                                   .padding(tk::Padding(scaled_8()))
                                   .style(theme::card_text_style);
    return tk::Column<Msg>()
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(std::move(strip))
        .push(std::move(content));
}

tk::Element<Msg> category_chip(std::uint8_t selected, std::string label, std::size_t count, std::uint8_t category) {
    const bool is_selected = selected == category;
    const bool enabled = count != 0 || is_selected;
    tk::Row<Msg> content =
        tk::Row<Msg>()
            .spacing(scaled_6())
            .align(tk::Alignment::Center)
            .width(tk::Length::fill())
            .push(status_dot(is_selected ? theme::ACCENT : kUnlitDot))
            .push(tk::text(std::move(label))
                      .with_font(tk::Font::geist(is_selected ? tk::Weight::Medium : tk::Weight::Normal))
                      .with_size(12)
                      .with_line_height(kLine13)
                      .with_color(count != 0 ? theme::TEXT : theme::AXIS_TEXT)
                      .with_width(tk::Length::fill()))
            .push(
                tk::text(std::to_string(count)).with_font(tk::Font::mono()).with_size(11).with_color(theme::DIM_TEXT));
    return tk::Button<Msg>(std::move(content))
        .width(tk::Length::fill())
        .padding(tk::Padding(5, 8))
        .style([is_selected](tk::ButtonStatus s) { return theme::chip_button_style(is_selected, s); })
        .on_press_maybe(enabled ? std::optional<Msg>(sh::browser::SetCategory{category}) : std::nullopt);
}

tk::Element<Msg> key_hint(std::string key, std::string description) {
    tk::Element<Msg> cap =
        tk::Container<Msg>(
            tk::text(std::move(key)).with_font(tk::Font::mono()).with_size(10.5f).with_color(theme::CAPTION))
            .padding(tk::Padding(1, 5))
            .style(theme::dark_panel_style);
    return tk::Row<Msg>()
        .spacing(scaled_4())
        .align(tk::Alignment::Center)
        .push(std::move(cap))
        .push(tk::text(std::move(description)).with_size(11).with_color(theme::DIM_TEXT));
}

tk::Element<Msg> preset_browser(const BrowserState& browser, std::uint8_t current) {
    const sh::PresetList visible = sh::filtered_presets(browser.presets, browser.filter);
    const sh::PresetList matches = sh::search_matches(browser.presets, browser.filter);
    return tk::Row<Msg>()
        .spacing(scaled_8())
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(type_card(browser, matches))
        .push(presets_card(browser, current, visible));
}

}  // namespace quorle::editor::browser
