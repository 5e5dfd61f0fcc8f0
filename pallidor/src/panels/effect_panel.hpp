// The panel of one effect on the FX page: the effect's live display and the FX pad (the XY pad
// between its Y and X pickers) side by side, the row of the effect's controls under them.
// Built anew on every view rebuild from the current parameter values; only the widgets'
// states survive in the toolkit's tree. Every knob goes through `panel_knob` (the page's
// builder places the modulatable ones); everything else is built as parameter gestures and
// mapped into the page's message. GUI thread.
#pragma once

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/params/fx.hpp"
#include "pallidor/src/panels/panel_column.hpp"
#include "pallidor/src/panels/panel_controls.hpp"

namespace quorle::pallidor::panels {

using kestrune::params::FxKind;
using kestrune::params::FxParams;
// Where the Rotary display reads its rotor phases as it draws; none: no pointers.
using RotorSource = const kestrune::osc_buffer::DataChannel*;

inline constexpr float kPadMaxSide = 240.0f;

// The plain value a display shows for a modulatable parameter: the live modulated value while
// a slot drives it, else the parameter's current value.
float shown_plain(const gestures::FloatParam& p, FxModTarget target, const LiveLookup& live_lookup);

// The effect's display with the shown values, the 120 BPM rate rule and its handles.
GestureElement effect_display(FxKind kind, FxParams& params, toolkit::Color accent, const LiveLookup& live_lookup,
                              RotorSource rotor_source);

// One control of the row: a finished element, a knob (with its target when modulatable) or a
// rate knob with its Sync button.
struct KnobControl {
    widgets::Knob knob;
    std::optional<FxModTarget> target;
};
struct RateControl {
    gestures::FloatParam* rate = nullptr;
    gestures::EnumParam* sync = nullptr;
    std::string label;
    FxModTarget target = kNoModTarget;
};
using PanelControl = std::variant<GestureElement, KnobControl, RateControl>;
std::vector<PanelControl> effect_controls(FxKind kind, FxParams& params, toolkit::Color accent,
                                          const PanelStyles& styles);

// The FX pad's three parts: the Y picker, the pad, the X picker.
struct FxPadParts {
    GestureElement y_picker, pad, x_picker;
};
// `pointer_taken`: a drag elsewhere (a modulation source, an effect's row) owns the pointer, so
// the pad shows no hover while it passes over it.
FxPadParts fx_pad_parts(FxKind kind, FxParams& params, toolkit::Color accent, const LiveLookup& live_lookup,
                        const PanelStyles& styles, bool pointer_taken = false);

template <class M, class Map>
toolkit::Element<M> effect_panel(FxKind kind, FxParams& params, toolkit::Color accent,
                                 const KnobBuilder<M>& knob_builder, const LiveLookup& live_lookup, const Map& map,
                                 RotorSource rotor_source, const PanelStyles& styles, bool pointer_taken = false) {
    auto place = [&](PanelControl c) -> toolkit::Element<M> {
        if (auto* e = std::get_if<GestureElement>(&c)) return std::move(*e).map(map);
        if (auto* k = std::get_if<KnobControl>(&c))
            return panel_knob<M>(knob_builder, map, std::move(k->knob), k->target);
        auto& r = std::get<RateControl>(c);
        return synced_rate_knob<M>(knob_builder, map, *r.rate, *r.sync, std::move(r.label), r.target, styles);
    };
    // Equal margins: half a gap at each end, a whole one between two controls.
    toolkit::Row<M> controls = toolkit::Row<M>().width(toolkit::Length::fill()).align(toolkit::Alignment::Start);
    std::vector<PanelControl> items = effect_controls(kind, params, accent, styles);
    for (std::size_t i = 0; i < items.size(); ++i) {
        controls.add(toolkit::Space{toolkit::Length::fill_portion(i == 0 ? 1 : 2), toolkit::Length::shrink()});
        controls.add(place(std::move(items[i])));
    }
    controls.add(toolkit::Space{toolkit::Length::fill_portion(1), toolkit::Length::shrink()});

    FxPadParts pad = fx_pad_parts(kind, params, accent, live_lookup, styles, pointer_taken);
    toolkit::Element<M> pad_column(
        std::make_unique<PanelColumn<M>>(std::move(pad.y_picker).map(map), std::move(pad.pad).map(map),
                                         std::move(pad.x_picker).map(map), styles.scaled(6), kPadMaxSide));
    toolkit::Row<M> upper = toolkit::Row<M>()
                                .spacing(styles.scaled(12))
                                .width(toolkit::Length::fill())
                                .height(toolkit::Length::fill())
                                .align(toolkit::Alignment::Start);
    upper.add(toolkit::Container<M>(effect_display(kind, params, accent, live_lookup, rotor_source).map(map))
                  .width(toolkit::Length::fill())
                  .height(toolkit::Length::fill()));
    upper.add(std::move(pad_column));
    return toolkit::Column<M>()
        .spacing(styles.scaled(12))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill())
        .align(toolkit::Alignment::Start)
        .push(std::move(upper))
        .push(std::move(controls));
}

}  // namespace quorle::pallidor::panels
