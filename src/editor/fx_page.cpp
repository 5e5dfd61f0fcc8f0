/*
 * Stacks the modulation strip over the chain view and passes the latter its state, builders and
 * message mappers one by one, so that fx_chain_view does not depend on QuorleGui.
 */
#include "src/editor/fx_page.hpp"

#include "src/editor/fx_chain_view.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace md = quorle::pallidor::modulation;

// The state is const, yet fx is passed on as mutable: constness does not reach through the
// shared_ptr.
tk::Element<Message> fx_page(const QuorleGui& s) {
    return tk::Column<Message>()
        .spacing(3)
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(modulation_strip(s))
        .push(fx_chain_view(s.fx_rack, s.params->fx, to_fx_rack_message, modulation_knob_builder(s),
                            modulation_live_lookup(s), to_param_message, s.mod_drag.dragged != md::kNone));
}

}  // namespace quorle::editor
