// The FX page's chain view: on the left the "Chain" card with the rack rows in processing order
// (drag a grip to reorder), on the right the card of the shown effect with its on switch and
// its panel. It reads the order, the effect parameters and the rack state and changes nothing;
// rows send rack messages, the panel parameter gestures. GUI thread.
#pragma once

#include <functional>

#include "pallidor/src/panels/panel_controls.hpp"
#include "src/editor/editor_message.hpp"
#include "src/editor/fx_rack_rows.hpp"

namespace quorle::editor {

inline constexpr float kChainCardWidth = 240;
inline constexpr float kChainMixCaptionWidth = 68;
inline constexpr float kGhostLift = 15;    // px above the pointer
inline constexpr float kGhostIndent = 20;  // px right of the rows: the drop target's left end shows

// The styles and scale the panels take from the editor's theme.
pallidor::panels::PanelStyles panel_styles();

toolkit::Element<Message> fx_chain_view(const FxRackState& state, kestrune::params::FxParams& params,
                                        const std::function<Message(FxRackMessage)>& rack_map,
                                        const pallidor::panels::KnobBuilder<Message>& knob_builder,
                                        const pallidor::panels::LiveLookup& live_lookup,
                                        const std::function<Message(pallidor::gestures::ParamGesture)>& map,
                                        bool source_dragged);

}  // namespace quorle::editor
