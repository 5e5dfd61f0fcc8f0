/*
 * Builds a modulatable knob from the inside out: modulation_overlay has the slot state written
 * into the knob, wraps the result in a tooltip if one is wanted, and puts a TargetArea around both
 * to report hovering and clicks. The chip builders produce ModMessage elements, so the tip maps
 * the stripe to the editor's Message before it can join a row. Knob gestures leave as plain
 * parameter messages when the target has no destination, and as modulation messages otherwise.
 * Nothing is kept between calls; the drag state is read through the context's pointer.
 */
#include "src/editor/modulation_views.hpp"

#include <string>

#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/target_area.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace md = quorle::pallidor::modulation;
namespace kp = kestrune::params;

namespace {

constexpr float kChipHeight = 22;
constexpr float kChipStripe = 4;
constexpr float kChipTextPadding = 7;
constexpr float kTextSize = 11;
constexpr float kCodeSize = 10.5f;
constexpr float kLineHeight = 1.3f;
constexpr float kTipGap = 4;
constexpr float kTipPadding = 5;
constexpr float kBadgeWidth = 16;
constexpr float kBadgeStripe = 3;

// One line of text is 14.3 px tall (11 x 1.3), the same height the tip's badge and stripe are
// fixed to, which keeps a row level.
tk::Text line(std::string s, tk::Color colour, tk::Font font = tk::Font::geist()) {
    return tk::text(std::move(s))
        .with_size(kTextSize)
        .with_line_height(tk::LineHeight::relative(kLineHeight))
        .with_font(std::move(font))
        .with_color(colour);
}

std::string source_name(std::uint8_t s) { return std::string(kp::mod_source_name(static_cast<kp::ModSource>(s))); }
std::string destination_name(std::uint8_t d) {
    return std::string(kp::mod_destination_name(static_cast<kp::ModDestination>(d)));
}

// The tip listing the slots that drive a knob.
tk::Element<Message> slots_tip(const std::vector<md::SlotOnTarget>& slots) {
    tk::Column<Message> rows;
    for (const md::SlotOnTarget& on : slots) {
        // Fixed heights: the stripe fills its height, and a tip laid out in the whole window
        // would otherwise stretch to the window's. The stripe's own fixed height also has the row
        // lay it out first, so it keeps its width when the code is wider than the badge's rest
        // (the code then runs on into the spacing after the badge).
        tk::Row<Message> badge;
        badge.add(tk::container<Message>(
                      mod_source_chip_body(md::mod_source_color(on.source), kBadgeStripe).map(to_modulation_message))
                      .height(tk::Length::fixed(kTextSize * kLineHeight)));
        badge.add(mono_text(on.source, theme::CAPTION));
        tk::Row<Message> row;
        // The fixed width makes the names start at the same place in all rows, however wide the
        // code beside the stripe is.
        row.add(tk::container<Message>(std::move(badge).spacing(scaled_4()).align(tk::Alignment::Center))
                    .width(tk::Length::fixed(kBadgeWidth))
                    .height(tk::Length::fixed(kTextSize * kLineHeight)));
        row.add(line(source_name(on.source) + " \u2192 " + destination_name(on.destination), theme::TEXT));
        row.add(line(md::mod_amount_text(md::AmountKind::Plain, on.amount), theme::TEXT, tk::Font::mono()));
        row.add(line("slot " + std::to_string(on.slot), theme::DIM_TEXT));
        rows.add(std::move(row).spacing(scaled_8()).align(tk::Alignment::Center));
    }
    // Needs at least one slot, because front() of an empty vector is undefined. The hint names the
    // first slot's source, so the order of the list matters.
    rows.add(line("Drag the ring: " + source_name(slots.front().source) + " amount", theme::DIM_TEXT));
    return tk::container<Message>(std::move(rows).spacing(scaled_4()))
        .padding({6, 8})
        .style(theme::mod_overlay_container_style);
}

}  // namespace

tk::Element<ModMessage> mod_source_chip_body(tk::Color colour, float width) {
    const tk::Color backing = lerp_color(colour, tk::kBlack, 0.5f);
    // Both style closures copy their colour, since they are stored in the element and outlive this
    // function's locals.
    tk::Element<ModMessage> stripe =
        tk::container<ModMessage>(tk::Space{})
            .width(tk::Length::fixed(width))
            .height(tk::Length::fill())
            .style([colour](tk::ContainerStatus s) { return theme::fill_style(colour, s); });
    return tk::container<ModMessage>(std::move(stripe))
        .width(tk::Length::fixed(width))
        .height(tk::Length::fill())
        .style([backing](tk::ContainerStatus s) { return theme::fill_style(backing, s); });
}

tk::Text mono_text(std::uint8_t source, tk::Color colour) {
    return tk::text(std::string(md::mod_source_code(source)))
        .with_font(tk::Font::mono(tk::Weight::Medium))
        .with_size(kCodeSize)
        .with_line_height(tk::LineHeight::relative(kLineHeight))
        .with_color(colour);
}

tk::Element<ModMessage> mod_source_chip(std::uint8_t source, bool edged) {
    const tk::Color colour = md::mod_source_color(source);
    tk::Row<ModMessage> label;
    label.add(mono_text(source, theme::TEXT));
    // A number that is_source rejects is shown under the name of source 0. Only the name has this
    // fallback: the code and the colour are looked up with the number as given.
    label.add(line(md::is_source(source) ? source_name(source) : source_name(0), theme::TEXT));
    tk::Row<ModMessage> chip;
    chip.add(mod_source_chip_body(colour, kChipStripe));
    chip.add(tk::container<ModMessage>(std::move(label).spacing(scaled_6()).align(tk::Alignment::Center))
                 .padding({0, kChipTextPadding})
                 .height(tk::Length::fill())
                 .align_y(tk::Alignment::Center));
    // This fixed height is what the stripe and the label box, both set to fill, stretch to.
    return tk::container<ModMessage>(std::move(chip))
        .height(tk::Length::fixed(kChipHeight))
        .style([colour, edged](tk::ContainerStatus s) { return theme::mod_chip_style(edged, colour, s); });
}

tk::Element<Message> modulation_overlay(const ModOverlayContext& context, md::FxModTarget t,
                                        pallidor::widgets::Knob knob) {
    // Has to run before the knob is moved from, since it works on the knob itself and the later
    // steps rely on the fields it fills.
    const md::KnobModulation filled = md::fill_knob_modulation(knob, t, context.sources, context.now);
    // Leaves before the state pointer is read, so a knob without a destination gets neither
    // tooltip nor drop target.
    if (filled.destination == md::kNone) return pallidor::widgets::knob_element(std::move(knob)).map(to_param_message);
    const md::ModDragState& st = *context.sources.state;
    const std::uint8_t d = filled.destination;

    // While a source is selected a click on the knob goes out as TargetClicked: the knob's own
    // click sends nothing, and a knob with no slot for the source gives the press itself.
    md::ClickMode mode = md::ClickMode::None;
    // With a source selected, a knob that has assign loses its own click edits and reports on
    // release; one without assign reports on press. With nothing selected the mode stays None.
    // This must be settled before the knob is moved into its element.
    if (st.selected != md::kNone) {
        mode = knob.assign ? md::ClickMode::OnRelease : md::ClickMode::OnPress;
        if (knob.assign) knob.assign->click_edits.clear();
    }
    tk::Element<Message> content =
        pallidor::widgets::knob_element(std::move(knob)).map([](pallidor::gestures::ParamGesture g) {
            return to_modulation_message(md::gesture_message(g));
        });
    if (filled.tooltip)
        content = tk::tooltip<Message>(std::move(content), slots_tip(filled.slots), tk::TooltipPosition::Top)
                      .gap(kTipGap)
                      .padding(kTipPadding);
    // Stays empty in mode None, so the area then carries only the two hover messages.
    std::optional<Message> click;
    if (mode != md::ClickMode::None) click = to_modulation_message(md::mod_msg::TargetClicked{d});
    return tk::Element<Message>(std::make_unique<md::TargetArea<Message>>(
        std::move(content), to_modulation_message(md::mod_msg::TargetHovered{d}),
        to_modulation_message(md::mod_msg::TargetUnhovered{d}), std::move(click), mode));
}

}  // namespace quorle::editor
