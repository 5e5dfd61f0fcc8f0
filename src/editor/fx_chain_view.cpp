/*
 * Lays out the rack list and the shown effect's controls side by side, from the rack state and the
 * effect parameters. Two message types meet here: the rack widgets speak FxRackMessage and are
 * mapped as one tree through rack_map, while the switch and the panel turn parameter gestures into
 * messages through map. The order is read from the parameters on each build, so the rows follow a
 * reorder without a copy kept here.
 */
#include "src/editor/fx_chain_view.hpp"

#include <algorithm>

#include "kestrune/src/params/fx_order.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/panels/effect_panel.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/layout_helpers.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace kp = kestrune::params;
namespace pn = quorle::pallidor::panels;
using pallidor::gestures::ParamGesture;
using namespace pallidor::fx_rack;

namespace {

constexpr float kHintSize = 11;

tk::Element<Message> chain_card(const FxRackState& s, kp::FxParams& fx,
                                const std::function<Message(FxRackMessage)>& rack_map) {
    const auto order = kp::read_fx_order(fx);
    tk::Column<FxRackMessage> list =
        tk::Column<FxRackMessage>().spacing(3).width(tk::Length::fill()).height(tk::Length::fill());
    // The index is the slot and order[p] the effect now in it; rack_row needs both, since hovering
    // is reported by slot and dragging by effect.
    for (std::size_t p = 0; p < order.size(); ++p) list.add(rack_row(s, p, order[p], fx));
    // The flexible space takes the height left under the rows, which keeps the hint at the bottom
    // of the card.
    list.add(tk::vertical_space());
    list.add(tk::text("Drag a grip to reorder")
                 .with_size(kHintSize)
                 .with_line_height(tk::LineHeight::relative(1.3f))
                 .with_color(theme::AXIS_TEXT));
    tk::Stack<FxRackMessage> area = tk::Stack<FxRackMessage>().width(tk::Length::fill()).height(tk::Length::fill());
    area.add(std::move(list));
    // The range test comes before the cast, so a ghost is built only for a value that names an
    // effect. Its top follows the pointer, less the lift, and stops at the upper edge: drag_y 40
    // gives 40 - 15 = 25, drag_y 10 gives -5 and so 0. Its width leaves out the card's two side
    // paddings and the indent, so that it ends level with the rows.
    if (s.dragged < kp::kFxKindCount)
        area.add(tk::Container<FxRackMessage>(rack_drag_ghost(s, static_cast<kp::FxKind>(s.dragged), fx))
                     .width(tk::Length::fixed(kChainCardWidth - 2 * scaled_8() - kGhostIndent)),
                 tk::Placement{tk::Point{kGhostIndent, std::max(s.drag_y - kGhostLift, 0.0f)}, true});
    // Moves are tracked over the whole area, including the gap and the hint below the rows, so the
    // ghost keeps following there. Only y is passed on, because the ghost's x is fixed.
    tk::Element<FxRackMessage> tracked =
        tk::MouseArea<FxRackMessage>(std::move(area)).on_move([](tk::Point p) { return drag_position_message(p.y); });
    tk::Element<Message> caption = tk::text("Mix")
                                       .with_size(kHintSize)
                                       .with_line_height(tk::LineHeight::relative(1.3f))
                                       .with_color(theme::DIM_TEXT)
                                       .with_width(tk::Length::fixed(kChainMixCaptionWidth));
    return tk::Container<Message>(titled_card<Message>("Chain", std::move(caption), std::move(tracked).map(rack_map)))
        .width(tk::Length::fixed(kChainCardWidth))
        .height(tk::Length::fill());
}

}  // namespace

pn::PanelStyles panel_styles() {
    pn::PanelStyles s;
    s.ui_scale = ui_scale_cell();
    // The theme function takes the accent as separate components, hence the unpacking lambda; the
    // other styles are assigned directly.
    s.pick_list = [](tk::Color a, tk::PickListStatus st) { return theme::pick_list_style(a.r, a.g, a.b, st); };
    s.pick_list_menu = theme::pick_list_menu_style;
    s.sync_frame = theme::sync_frame_style;
    return s;
}

tk::Element<Message> fx_chain_view(const FxRackState& s, kp::FxParams& fx,
                                   const std::function<Message(FxRackMessage)>& rack_map,
                                   const pn::KnobBuilder<Message>& knob_builder, const pn::LiveLookup& live_lookup,
                                   const std::function<Message(ParamGesture)>& map, bool source_dragged) {
    // Looked up once, so the title, the switch and the panel all concern the same effect.
    const kp::FxKind k = shown_effect(s);
    // The switch keeps the parameter's address, so fx must outlive the element.
    tk::Element<Message> on_switch =
        pallidor::widgets::toggle_button_element(
            {.label = std::nullopt, .accent = s.accent, .param = &effect_on(fx, k), .compact = true})
            .map(map);
    // The rack state's channel comes first; fx.rotor_angles serves only when that handle is empty.
    // Plain pointers are taken, so the handles' owners must keep the data alive while the panel
    // reads it.
    const pn::RotorSource rotors = s.channel ? s.channel.get() : fx.rotor_angles.get();
    // The last argument is true during either kind of drag, of a modulation source or of a rack
    // row.
    tk::Element<Message> panel = pn::effect_panel<Message>(k, fx, s.accent, knob_builder, live_lookup, map, rotors,
                                                           panel_styles(), source_dragged || s.dragged != kNoEffect);
    tk::Element<Message> effect_card =
        tk::Container<Message>(
            titled_card<Message>(std::string(effect_name(k)), std::move(on_switch), std::move(panel)))
            .width(tk::Length::fill())
            .height(tk::Length::fill());
    // The chain card has a fixed width and the effect card takes the rest: in a row of 900 px that
    // is 900 - 240 - 3 = 657.
    return tk::Row<Message>()
        .spacing(3)
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(chain_card(s, fx, rack_map))
        .push(std::move(effect_card));
}

}  // namespace quorle::editor
