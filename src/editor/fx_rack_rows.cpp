/*
 * Builds the rows of the effects rack and the floating copy shown during a drag, as element trees
 * that emit FxRackMessage. Two identities run through the code and must not be mixed: the slot p,
 * a position in the order, and k, the effect's kind. Hover messages carry the slot, press messages
 * the effect. While an effect is dragged its row becomes an empty placeholder, and rack_drag_ghost
 * draws its content instead.
 */
#include "src/editor/fx_rack_rows.hpp"

#include <array>

#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
namespace kp = kestrune::params;
using pallidor::gestures::ParamGesture;
using namespace pallidor::fx_rack;

namespace {

constexpr float kNameSize = 12;
constexpr float kValueSize = 11;
constexpr float kMixKnobDiameter = 24;
constexpr float kMixValueWidth = 36;
// The grip: Phosphor's dots-six-vertical (the braille "⠿" drawn by the embedded icon font, so no
// system font decides its look or width).
constexpr const char* kGrip = "\uEAE2";
constexpr float kGripSize = 14;

// A gesture converts implicitly to an FxRackMessage; this named function gives map something to
// call for the switch and the knob.
FxRackMessage rack_gesture(ParamGesture g) { return g; }

tk::Text line(std::string text, float size, tk::Color colour) {
    return tk::text(std::move(text))
        .with_size(size)
        .with_line_height(tk::LineHeight::relative(1.3f))
        .with_color(colour);
}

tk::Text grip_text(tk::Color colour) { return line(kGrip, kGripSize, colour).with_font(tk::Font::icons()); }

// Uses the parameter's own formatting of its current value, so a row and its ghost show the same
// text.
std::string mix_text(kp::FloatParam& mix) { return mix.text_of(mix.normalized_value(), true); }

}  // namespace

tk::Element<FxRackMessage> rack_row(const FxRackState& s, std::uint64_t p, kp::FxKind kind, kp::FxParams& fx) {
    const auto k = static_cast<std::uint8_t>(kind);
    const bool on = effect_on(fx, kind).value();
    // All three conditions are needed: with effect 2 dragged over slot 4, the row at p = 4 is
    // marked if it holds another effect. Without the last one, plain hovering with no drag would
    // mark rows too.
    const bool drop_target = s.hovered_slot == p && k != s.dragged && s.dragged != kNoEffect;
    const tk::Color accent = s.accent;
    // The placeholder has the height of a normal row, so the rows below do not jump when a drag
    // starts. It still reports hovering, which keeps hovered_slot right when the pointer comes
    // back to the effect's own slot, but it has no press action.
    if (k == s.dragged) {
        return tk::MouseArea<FxRackMessage>(
                   tk::Container<FxRackMessage>(tk::Space{tk::Length::fill(), tk::Length::fixed(kRackRowHeight)})
                       .width(tk::Length::fill())
                       .height(tk::Length::fixed(kRackRowHeight))
                       .style([accent, drop_target](tk::ContainerStatus st) {
                           return theme::rack_slot_placeholder_style(accent, drop_target, st);
                       }))
            .on_enter(rack_msg::SlotHovered{p})
            .on_exit(rack_msg::SlotUnhovered{p})
            .interaction(tk::mouse::Interaction::Grabbing);
    }
    // The grip has its own mouse area inside the row's: a press here starts a drag, while the
    // row's own press selects the effect. The container stretches the target to the full row
    // height, well beyond the 14 px glyph.
    tk::Element<FxRackMessage> grip =
        tk::MouseArea<FxRackMessage>(tk::Container<FxRackMessage>(grip_text(theme::AXIS_TEXT))
                                         .height(tk::Length::fixed(kRackRowHeight))
                                         .align_y(tk::Alignment::Center))
            .on_press(rack_msg::DragStarted{k})
            .interaction(tk::mouse::Interaction::Grab);
    wd::Knob mix;
    mix.label_font = tk::Font::geist();
    mix.diameter = kMixKnobDiameter;
    mix.text_size = kValueSize;
    // The knob holds the parameter's address, as the switch below does, so fx must outlive the
    // row.
    mix.param = &effect_mix(fx, kind);
    mix.accent = accent;
    // With the effect off the knob is disabled, and the name and the value are dimmed to match;
    // the mix value itself stays readable.
    mix.disabled = !on;
    tk::Row<FxRackMessage> row = tk::Row<FxRackMessage>().spacing(scaled_6()).align(tk::Alignment::Center);
    row.add(std::move(grip));
    row.add(wd::toggle_button_element(
                {.label = std::nullopt, .accent = accent, .param = &effect_on(fx, kind), .compact = false})
                .map(rack_gesture));
    // The name takes all spare width and so pushes the knob and the value to the right edge.
    row.add(line(std::string(effect_name(kind)), kNameSize, on ? theme::TEXT : theme::AXIS_TEXT)
                .with_width(tk::Length::fill()));
    row.add(wd::knob_element(std::move(mix)).map(rack_gesture));
    // The fixed width and the end alignment keep the knobs of all rows in one column, however long
    // the value's text is.
    row.add(line(mix_text(effect_mix(fx, kind)), kValueSize, on ? theme::CAPTION : theme::AXIS_TEXT)
                .with_font(tk::Font::mono())
                .with_width(tk::Length::fixed(kMixValueWidth))
                .align(tk::Alignment::End));
    const bool selected = k == s.selected;
    // The press carries the effect and not the slot, so a selection stays with its effect after a
    // reorder, while hovering names the slot where a drop would land.
    return tk::MouseArea<FxRackMessage>(tk::Container<FxRackMessage>(std::move(row))
                                            .padding(tk::Padding(0, 8))
                                            .height(tk::Length::fixed(kRackRowHeight))
                                            .align_y(tk::Alignment::Center)
                                            .style([accent, selected, drop_target](tk::ContainerStatus st) {
                                                return theme::rack_row_style(accent, selected, drop_target, st);
                                            }))
        .on_press(rack_msg::EffectSelected{k})
        .on_enter(rack_msg::SlotHovered{p})
        .on_exit(rack_msg::SlotUnhovered{p})
        .interaction(tk::mouse::Interaction::Pointer);
}

// For display only: the grip is plain text here and there are no mouse areas or controls, so the
// ghost sends no messages. The value needs no fixed width, as no knob has to line up beside it.
// The caller, chain_card, sets the ghost's width and position.
tk::Element<FxRackMessage> rack_drag_ghost(const FxRackState& s, kp::FxKind kind, kp::FxParams& fx) {
    const tk::Color accent = s.accent;
    tk::Row<FxRackMessage> row = tk::Row<FxRackMessage>().spacing(scaled_6()).align(tk::Alignment::Center);
    row.add(grip_text(theme::CAPTION));
    row.add(line(std::string(effect_name(kind)), kNameSize, theme::TEXT).with_width(tk::Length::fill()));
    row.add(line(mix_text(effect_mix(fx, kind)), kValueSize, theme::CAPTION).with_font(tk::Font::mono()));
    return tk::Container<FxRackMessage>(std::move(row))
        .padding(tk::Padding(0, 8))
        .height(tk::Length::fixed(kRackRowHeight))
        .align_y(tk::Alignment::Center)
        .style([accent](tk::ContainerStatus st) { return theme::rack_drag_ghost_style(accent, st); });
}

}  // namespace quorle::editor
