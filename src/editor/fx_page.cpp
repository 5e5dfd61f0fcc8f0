#include "src/editor/fx_page.hpp"

#include <array>

#include "kestrune/src/params/matrix.hpp"
#include "src/editor/layout_helpers.hpp"
#include "src/editor/theme.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace md = quorle::pallidor::modulation;

namespace {

// Stands in for the effects chain view until the effect panels arrive: the Filter's three
// modulatable knobs, placed through the modulation overlay like every panel knob.
tk::Element<Message> effects_area(const QuorleGui& s) {
    const ModKnobBuilder knob = modulation_knob_builder(s);
    constexpr std::array<std::pair<md::FxModTarget, const char*>, 3> kFilterKnobs = {
        {{0, "Cutoff"}, {1, "Reso"}, {2, "Mix"}}};
    tk::Row<Message> row;
    for (const auto& [target, label] : kFilterKnobs) {
        pallidor::widgets::Knob k;
        k.param = const_cast<kestrune::params::FloatParam*>(kestrune::params::mod_destination_param(s.params->fx, target));
        k.label = label;
        k.label_font = tk::Font::geist();
        row.add(knob(target, std::move(k)));
    }
    return card<Message>(std::string("Filter"), std::nullopt, tk::Column<Message>().push(std::move(row).spacing(12)));
}

}  // namespace

tk::Element<Message> fx_page(const QuorleGui& s) {
    return tk::Column<Message>()
        .spacing(3)
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(modulation_strip(s))
        .push(effects_area(s));
}

}  // namespace quorle::editor
