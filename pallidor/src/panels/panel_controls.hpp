// The composite controls of the effect panels besides plain knobs and selectors: the FX pad's
// axis pickers, the LFO shape selector, the rate knob with its Sync button, the small text
// button the Sync button is made of, and the one knob builder every panel knob goes through.
// Also the two model pick-lists (Delay and Reverb) and the styles the editor's theme supplies.
// Built anew on every view rebuild; they emit only parameter gestures. GUI thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrune/src/params/fx_pad_targets.hpp"
#include "kestrune/src/params/mod_destinations.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::pallidor::panels {

using gestures::ParamGesture;
using GestureElement = toolkit::Element<ParamGesture>;

// A modulatable float destination: its ModDestination index minus 3.
using FxModTarget = std::uint8_t;
inline constexpr FxModTarget kNoModTarget = kestrune::params::kNotModDestination;
inline constexpr FxModTarget kFxModTargetCount = static_cast<FxModTarget>(kestrune::params::kFloatDestinationCount);

// The live modulated normalized value of a target while a slot drives it, else none.
using LiveLookup = std::function<std::optional<float>(FxModTarget)>;
// The page's builder for knobs of modulatable parameters (the modulation overlay).
template <class M>
using KnobBuilder = std::function<toolkit::Element<M>(FxModTarget, widgets::Knob)>;

// What the editor supplies to the panels: its theme's styles and the UI scale of the view being
// built (sizes written scaled(x) are round(x * scale)).
struct PanelStyles {
    float ui_scale = 1.0f;
    float scaled(float x) const { return std::round(x * ui_scale); }
    std::function<toolkit::PickListStyle(toolkit::Color accent, toolkit::PickListStatus)> pick_list;
    std::function<toolkit::PickListMenuStyle()> pick_list_menu;
    std::function<toolkit::ContainerStyle(toolkit::ContainerStatus)> sync_frame;
};

inline constexpr toolkit::Color kPanelAccent = displays::ACCENT;
inline constexpr toolkit::Color kPanelLightText = displays::TEXT;
inline constexpr float kPanelKnobDiameter = 36.0f;
inline constexpr float kPanelTextSize = 11.0f;

// The knob record every panel knob starts from.
widgets::Knob panel_knob_record(std::string label);

// Every knob of the panels is placed through here: with a modulation target and a builder the
// builder places it (the modulation overlay); otherwise it is the plain knob, mapped.
template <class M, class Map>
toolkit::Element<M> panel_knob(const KnobBuilder<M>& builder, const Map& map, widgets::Knob knob,
                               std::optional<FxModTarget> target) {
    if (target && *target < kFxModTargetCount && builder) return builder(*target, std::move(knob));
    return widgets::knob_element(std::move(knob)).map(map);
}

// ---- model pick-lists ----

inline constexpr std::array<std::string_view, 4> kDelayModelLabels = {"Digital", "Ping-Pong", "Tape", "BBD"};
inline constexpr std::array<std::string_view, 3> kReverbModelLabels = {"Room", "Hall", "Plate"};
// The option a model parameter's value selects: the value when it names an option, else 0.
std::uint8_t model_choice(std::int32_t value, std::size_t option_count);
// The model column: the pick-list over the labels (SetOnce of the chosen variant) with the
// caption "Model" under it.
GestureElement model_column(gestures::EnumParam& param, std::span<const std::string_view> labels, toolkit::Color accent,
                            const PanelStyles& styles);

// ---- the FX pad's axis pickers ----

struct PadChoice {
    std::string label;
    std::size_t index = 0;
    friend bool operator==(const PadChoice&, const PadChoice&) = default;
};
// Every target but the excluded one, in list order, each with its own index.
std::vector<PadChoice> pad_target_choices(std::span<const kestrune::params::FxPadTarget> targets, std::size_t excluded);
// The normalized value the picker shows for a target: the live one while a slot drives it.
float pad_target_shown(const kestrune::params::FxPadTarget& target, const LiveLookup& live_lookup);
// The letter, the pick-list of the other targets (SetOnce of the axis parameter), and the
// selected target's value text. A selected index outside the list is logged and shows the
// first target.
GestureElement pad_axis_picker(std::span<const kestrune::params::FxPadTarget> targets, const LiveLookup& live_lookup,
                               toolkit::Color accent, const PanelStyles& styles, gestures::IntParam& axis,
                               std::size_t selected, std::size_t excluded, std::string_view letter);

// ---- shape, sync and rate ----

// Sine and triangle previews over the shape parameter, 84 wide, with 6 px above and below.
GestureElement shape_selector(gestures::EnumParam& shape);

// Whether a sync parameter's value is a tempo division (1..12).
bool sync_is_lit(const gestures::EnumParam& sync);
// The SetOnce the Sync button sends: the free rate while lit, "1/4" otherwise.
ParamGesture sync_press_gesture(gestures::EnumParam& sync);
GestureElement sync_button(gestures::EnumParam& sync, const PanelStyles& styles);

struct SmallButtonCapture {
    toolkit::Color accent = kPanelAccent;
    bool lit = false;
};
toolkit::ButtonStyle small_button_style(SmallButtonCapture capture, toolkit::ButtonStatus status);

// The rate knob: while synced the enumeration knob over the sync parameter (placed plain),
// else the float knob over the rate handed to the builder with its target; the Sync button
// beside it.
template <class M, class Map>
toolkit::Element<M> synced_rate_knob(const KnobBuilder<M>& builder, const Map& map, gestures::FloatParam& rate,
                                     gestures::EnumParam& sync, std::string label, FxModTarget target,
                                     const PanelStyles& styles) {
    widgets::Knob knob = panel_knob_record(std::move(label));
    std::optional<FxModTarget> through;
    if (sync_is_lit(sync)) {
        knob.enum_param = &sync;
    } else {
        knob.param = &rate;
        through = target;
    }
    return toolkit::Row<M>()
        .spacing(2)
        .align(toolkit::Alignment::Start)
        .push(panel_knob<M>(builder, map, std::move(knob), through))
        .push(toolkit::Column<M>()
                  .push(toolkit::Space{toolkit::Length::shrink(), toolkit::Length::fixed(7)})
                  .push(sync_button(sync, styles).map(map)));
}

}  // namespace quorle::pallidor::panels
