/*
 * Builds the model pick-list, the pad's axis picker, the shape selector and the Sync button, each
 * from the parameter values read at build time. Nothing here writes a parameter: a choice or a
 * press yields a ParamGesture for the caller to map and apply. Both pick-lists go through
 * styled_pick_list, which adds the theme's styles when they are set. sync_is_lit decides the
 * button's look as well as the gesture it sends, so the two agree within one build. Elements may
 * keep references to the parameters, which must therefore outlive them.
 */
#include "pallidor/src/panels/panel_controls.hpp"

#include <algorithm>

#include "pallidor/src/gestures/set_once.hpp"
#include "pallidor/src/gestures/violation.hpp"
#include "pallidor/src/widgets/segmented.hpp"

namespace quorle::pallidor::panels {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
using kestrune::params::FxPadTarget;

namespace {

constexpr tk::Color kModelCaption = displays::DIM_TEXT;
constexpr float kModelListWidth = 104;
constexpr float kPadPickerWidth = 112;
constexpr float kShapeWidth = 84;
constexpr float kSelectorPadY = 6;
constexpr float kSyncTextSize = 9.5f;
// Values of the sync parameter: 0 is the free rate, 1 to kSyncLastDivision are tempo divisions,
// and kSyncQuarter is the division a press on the unlit button selects.
constexpr std::int32_t kSyncFree = 0;
constexpr std::int32_t kSyncQuarter = 5;
constexpr std::int32_t kSyncLastDivision = 12;

tk::Background gradient(tk::Color top, tk::Color bottom) {
    tk::LinearGradient g(3.14159265f);
    g.add_stop(0.0f, top);
    g.add_stop(1.0f, bottom);
    return g;
}

// Moves each channel the fraction t of its way to 1: 0.2 with t 0.08 becomes 0.264. The result is
// opaque whatever the alpha of c, even with t at 0.
tk::Color lift(tk::Color c, float t) { return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, 1.0f}; }

template <class T>
tk::PickList<ParamGesture, T> styled_pick_list(std::vector<T> options, std::optional<T> selected,
                                               std::function<ParamGesture(T)> on_select,
                                               std::function<std::string(const T&)> to_string, float width,
                                               tk::Color accent, const PanelStyles& styles) {
    tk::PickList<ParamGesture, T> list(std::move(options), std::move(selected), std::move(on_select),
                                       std::move(to_string));
    // The setters return the list itself: each is called on it in place, never assigned back.
    std::move(list).width(tk::Length::fixed(width)).padding(tk::Padding(4, 8)).text_size(kPanelTextSize);
    // An empty std::function throws when called, so a style the theme leaves out is not installed.
    // The closure holds its own copy of the function and the accent, so the list does not depend
    // on styles staying alive.
    if (styles.pick_list)
        std::move(list).style([f = styles.pick_list, accent](tk::PickListStatus s) { return f(accent, s); });
    if (styles.pick_list_menu) std::move(list).menu_style(styles.pick_list_menu);
    return list;
}

}  // namespace

// Sets only the common look. The caller still has to attach the parameter, as synced_rate_knob
// does with either param or enum_param.
wd::Knob panel_knob_record(std::string label) {
    wd::Knob k;
    k.label_font = tk::Font::geist();
    k.accent = kPanelAccent;
    k.diameter = kPanelKnobDiameter;
    k.text_size = kPanelTextSize;
    k.label = std::move(label);
    return k;
}

// With the four delay labels, 3 stays 3, while 4 and -1 both give 0. The result is narrowed to 8
// bits, so option_count must not exceed 256.
std::uint8_t model_choice(std::int32_t value, std::size_t option_count) {
    return value >= 0 && static_cast<std::size_t>(value) < option_count ? static_cast<std::uint8_t>(value) : 0;
}

GestureElement model_column(gestures::EnumParam& param, std::span<const std::string_view> labels, tk::Color accent,
                            const PanelStyles& styles) {
    // The options are the indices themselves, and the chosen index is sent as the parameter's
    // value. The labels must therefore be in the order of the parameter's values.
    std::vector<std::uint8_t> options(labels.size());
    for (std::size_t i = 0; i < options.size(); ++i) options[i] = static_cast<std::uint8_t>(i);
    const std::uint8_t selected = model_choice(gestures::unmodulated_plain(param), labels.size());
    // The names are copied into strings that the closure owns, so the list can still name its
    // options after the labels span is gone.
    std::vector<std::string> names(labels.begin(), labels.end());
    auto list = styled_pick_list<std::uint8_t>(
        std::move(options), selected, gestures::set_enum_once(param),
        [names = std::move(names)](const std::uint8_t& i) { return i < names.size() ? names[i] : std::string(); },
        kModelListWidth, accent, styles);
    return tk::Column<ParamGesture>()
        .spacing(styles.scaled(4))
        .align(tk::Alignment::Center)
        .push(std::move(list))
        .push(tk::text("Model")
                  .with_size(kPanelTextSize)
                  .with_line_height(tk::LineHeight::relative(1.3f))
                  .with_color(kModelCaption));
}

// Each choice carries its index in the full list because leaving one out shifts the positions:
// excluding 1 of four targets gives the indices 0, 2, 3. An excluded index past the end removes
// nothing.
std::vector<PadChoice> pad_target_choices(std::span<const FxPadTarget> targets, std::size_t excluded) {
    std::vector<PadChoice> out;
    out.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (i != excluded) out.push_back({std::string(targets[i].label), i});
    return out;
}

// A live value is used only when the target has a destination, a lookup is set and the value is
// finite; it is then clamped to 0..1. Otherwise the parameter's own normalized value is shown, or
// 0 for a target without a parameter.
float pad_target_shown(const FxPadTarget& target, const LiveLookup& live_lookup) {
    if (target.destination != kNoModTarget && live_lookup)
        if (const std::optional<float> v = live_lookup(target.destination); v && std::isfinite(*v))
            return std::clamp(*v, 0.0f, 1.0f);
    return target.param ? gestures::unmodulated_normalized(*target.param) : 0.0f;
}

GestureElement pad_axis_picker(std::span<const FxPadTarget> targets, const LiveLookup& live_lookup, tk::Color accent,
                               const PanelStyles& styles, gestures::IntParam& axis, std::size_t selected,
                               std::size_t excluded, std::string_view letter) {
    // With no targets there is nothing to index, so the picker becomes an empty space that still
    // fills the width.
    if (targets.empty()) return tk::Space{tk::Length::fill(), tk::Length::shrink()};
    if (selected >= targets.size()) {
        // fx_pad_axes keeps both indices inside the list.
        gestures::report_violation("pad axis picker: selected target outside the target list");
        selected = 0;
    }
    const FxPadTarget& target = targets[selected];
    const std::string value = target.param ? target.param->text_of(pad_target_shown(target, live_lookup), true) : "";
    // The current target is passed separately from the options, and the text comes from its label.
    // The callback holds axis by reference and sends the choice's index in the full list, not its
    // row in the menu.
    auto list = styled_pick_list<PadChoice>(
        pad_target_choices(targets, excluded), PadChoice{std::string(target.label), selected},
        [&axis](PadChoice c) { return gestures::set_once_of(axis, static_cast<std::int32_t>(c.index)); },
        [](const PadChoice& c) { return c.label; }, kPadPickerWidth, accent, styles);
    // The flexible space takes the width left over, which puts the value text at the right end
    // once PanelColumn has stretched the row to the pad's side.
    return tk::Row<ParamGesture>()
        .spacing(styles.scaled(6))
        .align(tk::Alignment::Center)
        .push(tk::text(std::string(letter)).with_font(tk::Font::mono()).with_size(kPanelTextSize).with_color(accent))
        .push(std::move(list))
        .push(tk::horizontal_space())
        .push(tk::text(value).with_font(tk::Font::mono()).with_size(kPanelTextSize).with_color(kPanelLightText));
}

GestureElement shape_selector(gestures::EnumParam& shape) {
    wd::Segmented s;
    s.options = wd::shape_options(0, 1);
    s.param = &shape;
    s.width = tk::Length::fixed(kShapeWidth);
    s.text_size = kPanelTextSize;
    return tk::Container<ParamGesture>(wd::segmented_element(std::move(s))).padding(tk::Padding(kSelectorPadY, 0));
}

// Negative values and values above 12 count as unlit. synced_rate_knob uses the same test, so such
// a value shows the free rate knob beside an unlit button.
bool sync_is_lit(const gestures::EnumParam& sync) {
    const std::int32_t v = gestures::unmodulated_plain(sync);
    return v >= 1 && v <= kSyncLastDivision;
}

// From 7 a press sends 0, and from 0 it sends 5: the division in use before is not remembered. The
// value is read when the gesture is made, not when the button is pressed.
ParamGesture sync_press_gesture(gestures::EnumParam& sync) {
    return gestures::set_once_of(sync, sync_is_lit(sync) ? kSyncFree : kSyncQuarter);
}

tk::ButtonStyle small_button_style(SmallButtonCapture capture, tk::ButtonStatus status) {
    const bool hot = status == tk::ButtonStatus::Hovered || status == tk::ButtonStatus::Pressed;
    const float t = hot ? 0.08f : 0.0f;
    const tk::Color D = lift(displays::RAISED_BOTTOM, t);
    const tk::Color L = lift(displays::RAISED_TOP, t);
    // A lit or pressed button swaps the gradient's ends and loses its shadow, so it looks pushed
    // in. Pressing a lit button leaves it inverted.
    const bool inverted = capture.lit || status == tk::ButtonStatus::Pressed;
    tk::ButtonStyle s;
    s.background = gradient(inverted ? D : L, inverted ? L : D);
    if (!inverted) s.shadow = tk::Shadow{{0, 0, 0, 0.45f}, {0, 1}, 2};
    // Lit takes precedence over hover, so a lit button keeps its accent text under the pointer.
    s.text_color = capture.lit ? capture.accent : hot ? kPanelLightText : displays::CAPTION;
    s.border = tk::Border{{0, 0, 0, 0}, 0, 6};
    return s;
}

GestureElement sync_button(gestures::EnumParam& sync, const PanelStyles& styles) {
    // The lit state is captured by value and the press gesture is fixed below, so both change only
    // when the button is built again.
    const SmallButtonCapture capture{kPanelAccent, sync_is_lit(sync)};
    tk::Element<ParamGesture> button =
        tk::Button<ParamGesture>(tk::text("Sync").with_font(tk::Font::mono()).with_size(kSyncTextSize))
            .padding(tk::Padding(2, 4))
            .style([capture](tk::ButtonStatus s) { return small_button_style(capture, s); })
            .on_press(sync_press_gesture(sync));
    tk::Container<ParamGesture> frame(std::move(button));
    std::move(frame).padding(tk::Padding(2));
    if (styles.sync_frame) std::move(frame).style(styles.sync_frame);
    return frame;
}

}  // namespace quorle::pallidor::panels
