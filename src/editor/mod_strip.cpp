/*
 * Builds the modulation strip: a hold toggle, the source chips, and an area that shows the
 * selected source, a running notice or two matrix slots, in that order of priority. The view
 * changes no state itself. Slot pickers and sliders emit ParamGestures that are wrapped as
 * modulation messages, like the presses on chips and buttons, while the hold toggle goes out as a
 * parameter message. Slot controls keep pointers or references into s.params, so the parameters
 * must outlive the elements. The last two functions give knob panels their overlays from the same
 * drag state, matrix and effect parameters.
 */
#include "src/editor/mod_strip.hpp"

#include <array>
#include <string>

#include "kestrune/src/params/fx_edits.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/slot_pairs.hpp"
#include "pallidor/src/modulation/source_grip.hpp"
#include "pallidor/src/widgets/slider.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/fx_page.hpp"
#include "src/editor/layout_helpers.hpp"
#include "src/editor/modulation_views.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace md = quorle::pallidor::modulation;
namespace kp = kestrune::params;
namespace gs = quorle::pallidor::gestures;

namespace {

constexpr float kTextSize = 11;
constexpr float kLineHeight = 1.3f;
constexpr float kRowHeight = 24;
// Two rows of kRowHeight, 2 × 24; the dividers add scaled_4(), the gap between the rows, and so
// match the height of the two slot rows.
constexpr float kDividerBase = 48;
constexpr float kSourcePickerWidth = 87;
constexpr float kDestinationPickerWidth = 150;
constexpr float kSourceBarWidth = 3;
constexpr float kAmountBoxWidth = 56;
constexpr float kDotSize = 8;
constexpr float kPickerHandleInset = 8;
constexpr tk::Color kBypassed = theme::AXIS_TEXT;
constexpr std::array<std::uint8_t, 13> kAllSources = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

tk::Text label(std::string s, tk::Color colour, float size = kTextSize, tk::Font font = tk::Font::geist()) {
    return tk::text(std::move(s))
        .with_size(size)
        .with_line_height(tk::LineHeight::relative(kLineHeight))
        .with_font(std::move(font))
        .with_color(colour);
}

// value is already normalized, so a flag is sent as 0 or 1. SetOnce covers begin, set and end, so
// a click needs no later message to close the gesture.
Message set_once(bridge::params::ParamRef ref, float value) {
    return to_modulation_message(md::gesture_message({gs::GestureKind::SetOnce, value, ref}));
}

Message mod(md::ModulationMessage m) { return to_modulation_message(std::move(m)); }

// An empty candidate list counts the same as none, so the pickers and chips still have something
// to offer.
std::vector<std::uint8_t> offered_sources(const md::ModDragState& st) {
    if (st.candidate_sources && !st.candidate_sources->empty()) return *st.candidate_sources;
    return {kAllSources.begin(), kAllSources.end()};
}

// flip inverts the source's natural polarity, so != acts as an exclusive or: a bipolar source
// swings both ways with flip off and one way with it on, and a one-way source does the reverse.
bool swings_both_ways(const kp::ModSlotState& s) {
    return kp::mod_source_is_bipolar(static_cast<kp::ModSource>(s.src)) != s.flip;
}

// Shared by both pickers; sources selects only which name table labels the options. options and
// selected are raw enum values, and left widens the left padding: the source picker passes its 3
// px bar, so its text starts at 8 + 3 = 11.
tk::PickList<gs::ParamGesture, std::uint8_t> slot_picker(std::vector<std::uint8_t> options, std::uint8_t selected,
                                                         float width, tk::Color accent, float left,
                                                         bridge::params::EnumParam& param, bool sources) {
    const bridge::params::ParamRef ref = gs::ref_of(param);
    auto to_string = [sources](const std::uint8_t& v) {
        return std::string(sources ? kp::mod_source_name(static_cast<kp::ModSource>(v))
                                   : kp::mod_destination_name(static_cast<kp::ModDestination>(v)));
    };
    // param is captured by reference because its range normalizes the chosen value at the moment
    // of selection; the parameter must therefore outlive the picker.
    auto on_select = [ref, &param](std::uint8_t v) {
        return gs::ParamGesture{gs::GestureKind::SetOnce, param.range().normalize(v), ref};
    };
    return tk::pick_list<gs::ParamGesture, std::uint8_t>(std::move(options), selected, on_select, to_string)
        .width(tk::Length::fixed(width))
        .text_size(kTextSize)
        .padding({4, kPickerHandleInset, 4, kPickerHandleInset + left})
        .style([accent](tk::PickListStatus s) { return theme::pick_list_style(accent.r, accent.g, accent.b, s); })
        .menu_style(theme::pick_list_menu_style);
}

// A press on a chip: where the pointer is, then the drag of `source` from there.
tk::Element<Message> grip(tk::Element<Message> chip, std::uint8_t source) {
    // CursorMoved has to come first: DragStarted carries only the source, so it has no position of
    // its own to start from.
    auto press = [source](tk::Point at) {
        return std::vector<Message>{mod(md::mod_msg::CursorMoved{at.x, at.y}), mod(md::mod_msg::DragStarted{source})};
    };
    return tk::Element<Message>(std::make_unique<md::SourceGrip<Message>>(
        std::move(chip), press, mod(md::mod_msg::SourceHovered{source}), mod(md::mod_msg::SourceUnhovered{source})));
}

// The chip of an offered source: a press starts a drag (a release close by selects it),
// hovering marks the controls it drives.
tk::Element<Message> strip_chip(std::uint8_t source, bool selected) {
    // Unselected chips stand raised; the selected one has its coloured edge.
    return grip(mod_source_chip(source, selected).map(to_modulation_message), source);
}

tk::Element<Message> source_chips(const md::ModDragState& st) {
    const std::vector<std::uint8_t> sources = offered_sources(st);
    tk::Column<Message> rows;
    // Two per row keeps the block within the strip's two-row height.
    for (std::size_t i = 0; i < sources.size(); i += 2) {
        tk::Row<Message> row;
        // The bound handles an odd count: with three sources the second row starts at i = 2,
        // min(4, 3) is 3, and it holds one chip.
        for (std::size_t j = i; j < std::min(i + 2, sources.size()); ++j)
            row.add(strip_chip(sources[j], st.selected == sources[j]));
        rows.add(std::move(row).spacing(scaled_4()));
    }
    return std::move(rows).spacing(scaled_4());
}

tk::Element<Message> header_block(const QuorleGui& s) {
    tk::Column<Message> col;
    col.add(
        tk::container<Message>(mono_label("MOD")).height(tk::Length::fixed(kRowHeight)).align_y(tk::Alignment::Center));
    pallidor::widgets::ToggleButton hold;
    hold.param = &s.params->pedal_hold;
    hold.accent = s.mod_drag.accent;
    tk::Row<Message> row;
    row.add(label("Holds notes", theme::CAPTION));
    row.add(pallidor::widgets::toggle_button_element(std::move(hold)).map(to_param_message));
    col.add(std::move(row).spacing(scaled_6()).align(tk::Alignment::Center));
    return std::move(col).spacing(scaled_4());
}

// n must be a valid slot index. v is a snapshot taken for this build: labels, colours and the
// value each toggle will send come from it, so a press on the dot of a slot shown as active sends
// 1 to slot.byp, and on a bypassed one 0.
tk::Element<Message> slot_row(const QuorleGui& s, std::uint64_t n) {
    kp::ModSlotParams& slot = s.params->mod_matrix.slots[n];
    const kp::ModSlotState v = kp::mod_slot_state(slot);
    // A bypassed slot greys its bar and slider accent through c; the dot keeps the source's colour
    // and gets the off flag instead.
    const tk::Color c = v.bypass ? kBypassed : md::mod_source_color(v.src);
    tk::Row<Message> row;

    row.add(tk::button<Message>(label("\u00D7", theme::TEXT, 12))
                .padding({0, 6})
                .style(theme::toggle_pill_style)
                .on_press(mod(md::mod_msg::ClearSlot{n})));

    const tk::Color source_colour = md::mod_source_color(v.src);
    tk::Element<Message> dot = tk::button<Message>(tk::container<Message>(tk::Space{})
                                                       .width(tk::Length::fixed(kDotSize))
                                                       .height(tk::Length::fixed(kDotSize))
                                                       .style([source_colour, off = v.bypass](tk::ContainerStatus st) {
                                                           return theme::glow_dot_style(source_colour, off, st);
                                                       }))
                                   .style(theme::fx_page_button_style)
                                   .on_press(set_once(gs::ref_of(slot.byp), v.bypass ? 0.0f : 1.0f));
    row.add(tk::tooltip<Message>(std::move(dot),
                                 tooltip_chip(v.bypass ? "Bypassed: click to turn on" : "On: click to bypass"),
                                 tk::TooltipPosition::Top)
                .gap(4)
                .padding(5));

    // The sign shows the effective swing, but the press changes only flip. A bipolar source with
    // flip off shows ±; pressing sends 1, and once that is applied the next build shows +.
    const bool both = swings_both_ways(v);
    tk::Element<Message> polarity =
        tk::button<Message>(label(both ? "\u00B1" : "+", theme::TEXT, kTextSize, tk::Font::mono(tk::Weight::Medium)))
            .style([](tk::ButtonStatus st) { return theme::raised_button_style(true, st); })
            .on_press(set_once(gs::ref_of(slot.flip), v.flip ? 0.0f : 1.0f));
    row.add(tk::tooltip<Message>(
                std::move(polarity),
                tooltip_chip(both ? "Swings both ways: click for one way" : "Swings one way: click for both"),
                tk::TooltipPosition::Top)
                .gap(4)
                .padding(5));

    tk::Element<Message> bar = tk::container<Message>(tk::Space{})
                                   .width(tk::Length::fixed(kSourceBarWidth))
                                   .height(tk::Length::fill())
                                   .style([c](tk::ContainerStatus st) { return theme::left_bar_style(c, st); });
    tk::Row<Message> source;
    source.add(std::move(bar));
    source.add(mod_source_picker(offered_sources(s.mod_drag), v.src, kSourcePickerWidth, s.mod_drag.accent,
                                 kSourceBarWidth, slot)
                   .map([](gs::ParamGesture g) { return to_modulation_message(md::gesture_message(g)); }));
    row.add(tk::container<Message>(std::move(source)).height(tk::Length::fixed(kRowHeight - 2)));
    row.add(mod_destination_picker(destination_choices(), v.dst, kDestinationPickerWidth, s.mod_drag.accent, slot)
                .map([](gs::ParamGesture g) { return to_modulation_message(md::gesture_message(g)); }));

    // The slider is given the parameter itself, while the readout beside it uses v.amount, so the
    // number follows a drag only when the view is built again.
    pallidor::widgets::Slider amount;
    amount.param = &slot.amt;
    amount.accent = c;
    amount.disabled = v.bypass;
    amount.height = tk::Length::fixed(kRowHeight);
    row.add(pallidor::widgets::slider_element(std::move(amount)).map([](gs::ParamGesture g) {
        return to_modulation_message(md::gesture_message(g));
    }));

    // Only destinations 1 and 2 use the Switch format. The test is on raw values, so renumbering
    // the destinations means changing it here too.
    const bool rotary = v.dst == 1 || v.dst == 2;
    row.add(label(md::mod_amount_text(rotary ? md::AmountKind::Switch : md::AmountKind::Plain, v.amount),
                  v.bypass ? kBypassed : theme::TEXT, kTextSize, tk::Font::mono())
                .with_width(tk::Length::fixed(kAmountBoxWidth))
                .align(tk::Alignment::End));
    return tk::container<Message>(
               std::move(row).spacing(scaled_4()).align(tk::Alignment::Center).height(tk::Length::fixed(kRowHeight)))
        .width(tk::Length::fill())
        .style(theme::well_style);
}

tk::Element<Message> state_content(const QuorleGui& s) {
    const md::ModDragState& st = s.mod_drag;
    if (st.selected != md::kNone) {
        tk::Row<Message> row;
        row.add(grip(mod_source_chip(st.selected).map(to_modulation_message), st.selected));
        row.add(label("Drag a control to set its " +
                          std::string(kp::mod_source_name(static_cast<kp::ModSource>(st.selected))) +
                          " amount; click to add or remove it",
                      md::mod_source_color(st.selected)));
        row.add(tk::horizontal_space());
        row.add(tk::button<Message>(label("Done", theme::TEXT))
                    .padding({2, 10})
                    .style(theme::toggle_pill_style)
                    .on_press(mod(md::mod_msg::Released{})));
        return std::move(row).spacing(scaled_6()).align(tk::Alignment::Center).width(tk::Length::fill());
    }
    // At now == deadline the notice is already over and the slots are shown. That takes effect
    // when the view is next built, since nothing here sets a timer.
    if (st.notice && s.now() < st.notice->deadline) {
        const tk::Color colour = st.notice->emphasised ? st.accent : theme::CAPTION;
        tk::Row<Message> row;
        row.add(label(st.notice->text, colour));
        if (st.notice->offer_matrix_link)
            row.add(tk::button<Message>(label("Mod page", theme::TEXT))
                        .padding({2, 10})
                        .style(theme::toggle_pill_style)
                        .on_press(mod(md::mod_msg::DismissNotice{})));
        return std::move(row).spacing(scaled_6()).align(tk::Alignment::Center).width(tk::Length::fill());
    }
    tk::Column<Message> rows;
    rows.add(slot_row(s, 0));
    rows.add(slot_row(s, 1));
    return std::move(rows).spacing(scaled_4()).width(tk::Length::fill());
}

}  // namespace

// Both ends are included. The uint8_t counter must be able to pass kLastDestination: at 255 it
// would wrap to 0 and the loop would not end, so the constant has to stay below that.
std::vector<std::uint8_t> destination_choices() {
    std::vector<std::uint8_t> out;
    for (std::uint8_t d = md::kFirstDestination; d <= md::kLastDestination; ++d) out.push_back(d);
    return out;
}

// Binds the picker to slot.src. selected is taken as given and not read from the slot, so the
// caller must pass the slot's current source.
tk::Element<gs::ParamGesture> mod_source_picker(std::vector<std::uint8_t> options, std::uint8_t selected, float width,
                                                tk::Color accent, float extra_left, kp::ModSlotParams& slot) {
    return slot_picker(std::move(options), selected, width, accent, extra_left, slot.src, true);
}

tk::Element<gs::ParamGesture> mod_destination_picker(std::vector<std::uint8_t> options, std::uint8_t selected,
                                                     float width, tk::Color accent, kp::ModSlotParams& slot) {
    return slot_picker(std::move(options), selected, width, accent, 0, slot.dst, false);
}

tk::Element<Message> tooltip_chip(const std::string& text) {
    return tk::container<Message>(label(text, theme::TEXT)).padding({4, 8}).style(theme::chip_container_style);
}

// The last part fills the remaining width in each of its three states, so switching between them
// leaves the header and chips in place.
tk::Element<Message> modulation_strip(const QuorleGui& s) {
    tk::Row<Message> row;
    row.add(header_block(s));
    row.add(tk::container<Message>(tk::Space{})
                .width(tk::Length::fixed(1))
                .height(tk::Length::fixed(kDividerBase + scaled_4()))
                .style([](tk::ContainerStatus st) { return theme::fill_style(theme::RULE, st); }));
    row.add(source_chips(s.mod_drag));
    row.add(tk::container<Message>(tk::Space{})
                .width(tk::Length::fixed(1))
                .height(tk::Length::fixed(kDividerBase + scaled_4()))
                .style([](tk::ContainerStatus st) { return theme::fill_style(theme::RULE, st); }));
    row.add(state_content(s));
    return tk::container<Message>(std::move(row).spacing(scaled_12()).align(tk::Alignment::Center))
        .padding({scaled_6(), scaled_8()})
        .width(tk::Length::fill())
        .style(theme::card_text_style);
}

namespace {

// Carries addresses into s and not copies, so a context must not outlive the drag state or the
// parameters. The time is read once here; without a clock function in s, ModClock supplies it.
ModOverlayContext overlay_context(const QuorleGui& s) {
    return {{&s.mod_drag, &s.params->mod_matrix, &s.params->fx}, s.now ? s.now() : md::ModClock::now()};
}

}  // namespace

// The context is captured with its time fixed, so knobs made by one builder share the same
// instant, and a builder kept longer would draw with an old time.
pallidor::panels::KnobBuilder<Message> modulation_knob_builder(const QuorleGui& s) {
    return [ctx = overlay_context(s)](md::FxModTarget t, pallidor::widgets::Knob knob) {
        return modulation_overlay(ctx, t, std::move(knob));
    };
}

// Keeps only the pointers and leaves the time out. The key is worked out at each call from the
// state of that moment, so the lookup can reflect changes made after the view was built.
pallidor::panels::LiveLookup modulation_live_lookup(const QuorleGui& s) {
    return [sources = overlay_context(s).sources](md::FxModTarget t) { return md::modulation_overlay_key(t, sources); };
}

}  // namespace quorle::editor
