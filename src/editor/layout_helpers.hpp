// The recurring pieces the pages compose their screens from: cards with a header strip,
// section headings, hairlines, and the dark inset panel. Each builder
// returns a new element on every view rebuild and keeps nothing; `scaled` sizes are read while
// the view is built. GUI thread.
//
// Index: mono_label / hairline / card header and body / titled_card, card /
// section_heading / inset_panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pallidor/src/shell/unicode_case.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

inline constexpr float kCardHeaderHeight = 21;  // logical px
inline constexpr float kCardHeaderSidePadding = 10;
inline constexpr float kCardCornerRadius = 3;
inline constexpr float kMonoLabelSize = 10.5f;
inline constexpr float kLabelLineHeight = 1.3f;

// A value or title in "Geist Mono" Medium at 10.5 in `TEXT`; the text as given.
inline toolkit::Text mono_label(std::string text) {
    return toolkit::text(std::move(text))
        .with_font(toolkit::Font::mono(toolkit::Weight::Medium))
        .with_size(kMonoLabelSize)
        .with_line_height(toolkit::LineHeight::relative(kLabelLineHeight))
        .with_color(theme::TEXT);
}

// An empty 1 px high line of `colour` across the available width.
template <class M>
toolkit::Element<M> hairline(toolkit::Color colour) {
    return toolkit::Container<M>(toolkit::Space{toolkit::Length::fill(), toolkit::Length::fixed(1)})
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fixed(1))
        .style([colour](toolkit::ContainerStatus s) { return theme::fill_style(colour, s); });
}

namespace layout_detail {

// The strip of title, spacer and extra, with the `EDGE` hairline under it.
template <class M>
toolkit::Element<M> card_header(const std::optional<std::string>& title, std::optional<toolkit::Element<M>> extra) {
    toolkit::Row<M> row = toolkit::Row<M>().spacing(scaled_4()).align(toolkit::Alignment::Center);
    if (title) row.add(mono_label(pallidor::shell::to_upper_full(*title)));
    row.add(toolkit::horizontal_space());
    if (extra) row.add(std::move(*extra));
    toolkit::Element<M> strip = toolkit::Container<M>(std::move(row))
                                    .width(toolkit::Length::fill())
                                    .height(toolkit::Length::fixed(kCardHeaderHeight))
                                    .padding(toolkit::Padding(0, kCardHeaderSidePadding))
                                    .align_y(toolkit::Alignment::Center)
                                    .style(theme::card_container_style);
    return toolkit::Column<M>().push(std::move(strip)).push(hairline<M>(theme::EDGE));
}

template <class M>
toolkit::Element<M> card_frame(std::optional<toolkit::Element<M>> header, toolkit::Element<M> content) {
    // The body follows its content: it fills where the content fills.
    toolkit::Element<M> body = toolkit::Container<M>(std::move(content)).padding(toolkit::Padding(scaled_8()));
    toolkit::Column<M> column = toolkit::Column<M>().spacing(0);
    if (header) column.add(std::move(*header));
    column.add(std::move(body));
    return toolkit::Container<M>(std::move(column)).style(theme::card_text_style);
}

}  // namespace layout_detail

// A card whose header strip is always there (an absent title leaves the spacer and the extra).
template <class M>
toolkit::Element<M> titled_card(std::optional<std::string> title, std::optional<toolkit::Element<M>> header_extra,
                                toolkit::Element<M> content) {
    return layout_detail::card_frame<M>(layout_detail::card_header<M>(title, std::move(header_extra)),
                                        std::move(content));
}

// A card with a header strip only when a title or an extra is given.
template <class M>
toolkit::Element<M> card(std::optional<std::string> title, std::optional<toolkit::Element<M>> header_extra,
                         toolkit::Column<M> content) {
    std::optional<toolkit::Element<M>> header;
    if (title || header_extra) header = layout_detail::card_header<M>(title, std::move(header_extra));
    return layout_detail::card_frame<M>(std::move(header), std::move(content));
}

// The text upper-cased in `DIM_TEXT`, then a `RULE` line to the end of the row.
template <class M>
toolkit::Element<M> section_heading(std::string_view text) {
    return toolkit::Row<M>()
        .spacing(scaled_8())
        .align(toolkit::Alignment::Center)
        .push(mono_label(pallidor::shell::to_upper_full(text)).with_color(theme::DIM_TEXT))
        .push(hairline<M>(theme::RULE));
}

// A dark inset around the content, sized by it.
template <class M>
toolkit::Element<M> inset_panel(toolkit::Element<M> content) {
    return toolkit::Container<M>(std::move(content)).padding(toolkit::Padding(5, 8)).style(theme::dark_panel_style);
}

}  // namespace quorle::editor
