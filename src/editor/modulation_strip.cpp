#include "src/editor/fx_page.hpp"

#include "pallidor/src/widgets/knob.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;

// Until the modulation overlay arrives: an empty strip of the strip's height, plain knobs and
// no live values.
tk::Element<Message> modulation_strip(const QuorleGui&) {
    return tk::Container<Message>(tk::Space{tk::Length::fill(), tk::Length::fixed(48 + scaled_4())})
        .width(tk::Length::fill())
        .padding(tk::Padding(scaled_6(), scaled_8()))
        .style(theme::card_text_style);
}

pallidor::panels::KnobBuilder<Message> modulation_knob_builder(const QuorleGui&) {
    return [](pallidor::panels::FxModTarget, pallidor::widgets::Knob knob) {
        return pallidor::widgets::knob_element(std::move(knob)).map(to_param_message);
    };
}

pallidor::panels::LiveLookup modulation_live_lookup(const QuorleGui&) {
    return [](pallidor::panels::FxModTarget) { return std::optional<float>{}; };
}

}  // namespace quorle::editor
