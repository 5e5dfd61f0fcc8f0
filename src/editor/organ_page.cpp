/*
 * Lays out the organ page as a left column, the drawbars card over a row of three small cards,
 * with the rotary card to its right. The cards read the parameters while being built, for texts
 * and dimming, and hand their controls pointers to the same parameters, which must therefore
 * outlive the view. The controls emit ParamGesture, and param_element turns that into the editor's
 * Message. Feedback from the engine takes another path: rotary_live decodes the display channel
 * for the speed switch, while the rotary picture gets the channel itself.
 */
#include "src/editor/organ_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/segmented.hpp"
#include "pallidor/src/widgets/tab_switch.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/layout_helpers.hpp"
#include "src/editor/page_body.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
using pallidor::gestures::ParamGesture;

namespace {

// Sizes in logical pixels. The lower cards' row, the Character and Output cards grow with the
// UI scale (their padding and gaps do), so nothing inside them is clipped at any scale.
constexpr float kLowerRowHeight = 112;
constexpr float kCharacterWidth = 184;
constexpr float kOutputWidth = 120;
// Not scaled, and subtracted as it stands in drawbars_inner_width; the card and that sum must use
// the same width or the fit test there is wrong.
constexpr float kRotaryWidth = 260;
constexpr float kDrawbarRowHeight = 112;
// kManualGroupWidth counts this gap as 3 (9 x 26 + 8 x 3 = 258), so the two have to change
// together.
constexpr float kDrawbarSpacing = 3;
constexpr float kGroupSpacing = 14;        // between the three drawbar groups, scaled
constexpr float kTightGroupSpacing = 10;   // the same where the window is too narrow for the shares
// Two 26 px bars and their gap take only 55 px, so the heading decides this minimum, not the bars.
constexpr float kPedalGroupMinWidth = 80;  // "PEDAL" and its two-digit registration
constexpr std::uint16_t kManualShare = 9, kPedalShare = 3;
constexpr float kKnobDiameter = 36;
constexpr float kKnobTextSize = 11;
constexpr float kSpeedRowHeight = 40;
constexpr float kBrakeWidth = 104;
constexpr float kHintSize = 11;
constexpr float kRegistrationSize = 16;

constexpr tk::Color kIvory = pallidor::displays::CAP_IVORY;
constexpr tk::Color kBrown = pallidor::displays::CAP_BROWN;
constexpr tk::Color kBlackBar = pallidor::displays::CAP_BLACK;

struct Footage {
    const char* label;
    tk::Color colour;
};
// Ordered as the drawbar parameters are indexed: entry i labels and colours bar i of both manuals.
// Index 8 has to stay the 1' bar, because drawbars_card dims that index while percussion is on.
constexpr std::array<Footage, 9> kFootages{{{"16'", kBrown},
                                            {"5\u2153'", kBrown},
                                            {"8'", kIvory},
                                            {"4'", kIvory},
                                            {"2\u2154'", kBlackBar},
                                            {"2'", kIvory},
                                            {"1\u2157'", kBlackBar},
                                            {"1\u2153'", kBlackBar},
                                            {"1'", kIvory}}};

tk::Element<Message> param_element(tk::Element<ParamGesture> control) {
    return std::move(control).map(to_param_message);
}

tk::Element<Message> drawbar(bridge::params::IntParam& p, const Footage& f, bool dimmed) {
    wd::Drawbar d;
    d.param = &p;
    d.label = f.label;
    d.bar_colour = f.colour;
    d.dimmed = dimmed;
    return param_element(wd::drawbar_element(std::move(d)));
}

tk::Element<Message> knob(bridge::params::FloatParam& p, const char* label) {
    wd::Knob k;
    k.param = &p;
    k.label = label;
    k.label_font = tk::Font::geist();
    k.accent = theme::ACCENT;
    k.diameter = kKnobDiameter;
    k.text_size = kKnobTextSize;
    return param_element(wd::knob_element(std::move(k)));
}

// The braces fill the switch's fields by position, so their order here must follow the order of
// its declaration.
tk::Element<Message> tab(bridge::params::BoolParam& p, const char* label, bool disabled) {
    return param_element(wd::tab_switch_element({&p, label, kIvory, disabled}));
}

// Puts an outer box of the given size around the content. Boxes may be nested: organ_page gives
// the Character and Output cards a fixed width this way, although their own boxes ask to fill.
template <class C>
tk::Element<Message> sized(C content, tk::Length width, tk::Length height) {
    return tk::Container<Message>(std::move(content)).width(width).height(height);
}

// One group column of the Drawbars card: the label with its rule, the registration under it,
// then the bars, all three from the column's left edge (in a column wider than its bars, the
// rule runs on to the next group). (The registration sits under the label rather than beside it: beside it,
// "Lower · no keys or channel" and the badge need more width than nine bars leave.)
tk::Element<Message> drawbar_group(std::string registration, std::string_view label, bool dimmed, tk::Row<Message> bars,
                                   tk::Length width) {
    // Dimming reaches only the registration's colour here; the bars arrive finished, with their
    // own dimmed flag already set.
    tk::Element<Message> badge = inset_panel<Message>(tk::text(std::move(registration))
                                                          .with_font(tk::Font::mono(tk::Weight::Medium))
                                                          .with_size(kRegistrationSize)
                                                          .with_line_height(tk::LineHeight::relative(1.3f))
                                                          .with_color(dimmed ? theme::DIM_TEXT : theme::ACCENT));
    return tk::Column<Message>()
        .width(width)
        .spacing(scaled_6())
        .push(section_heading<Message>(label))
        .push(std::move(badge))
        .push(tk::Container<Message>(std::move(bars)).width(tk::Length::fill()));
}

tk::Row<Message> drawbar_row() {
    return tk::Row<Message>().spacing(kDrawbarSpacing).height(tk::Length::fixed(kDrawbarRowHeight));
}

// The Drawbars card's inner width in a window of this width: the page less the body's insets,
// the rotary card and the card's padding.
float drawbars_inner_width(float window_width) {
    // The lone 3 is the gap organ_page leaves between the left column and the rotary card. At
    // scale 1.0 a 900 px window gives 900 - 6 - 3 - 260 - 16 = 615. A change to any of these gaps
    // or paddings in the layout has to be repeated here.
    return window_width - 2 * kBodyGap - 3 - kRotaryWidth - 2 * scaled_8();
}

tk::Element<Message> drawbars_card(params::QuorleParams& p, float window_width) {
    const bool perc = p.perc_on.value();
    std::array<std::int32_t, 9> upper{}, lower{};
    tk::Row<Message> upper_bars = drawbar_row(), lower_bars = drawbar_row(), pedal_bars = drawbar_row();
    // One pass fills both the value arrays and the bars, so the registration texts show the values
    // the page was built with.
    for (std::size_t i = 0; i < 9; ++i) {
        upper[i] = p.upper_drawbars[i].pos.value();
        lower[i] = p.lower_drawbars[i].lower.value();
        // The 1' bar is silent while percussion is on.
        upper_bars.add(drawbar(p.upper_drawbars[i].pos, kFootages[i], i == 8 && perc));
        lower_bars.add(drawbar(p.lower_drawbars[i].lower, kFootages[i], false));
    }
    pedal_bars.add(drawbar(p.pedal_drawbars[0].pedal, {"16'", kBrown}, false));
    pedal_bars.add(drawbar(p.pedal_drawbars[1].pedal, {"8'", kBrown}, false));
    // registration_text takes exactly nine values, so the pedal's two are joined here, without a
    // space: 8 and 5 read "85".
    const std::string pedal_text =
        std::to_string(p.pedal_drawbars[0].pedal.value()) + std::to_string(p.pedal_drawbars[1].pedal.value());

    // The manual counts as silent only if both ways to play it are absent: no keys in the split,
    // and a channel value of 0. Either one alone keeps the normal heading and colour.
    const bool lower_silent = !lower_manual_has_keys(p.split.value(), p.lsplit.value()) && p.lower_ch.value() == 0;
    // The groups share the width 9 : 3 : 9 where the shares hold nine bars and the pedal's
    // heading. In narrower windows (900 x 580 at scale 1.0 leaves each manual about 250 px
    // for its 258) the manuals keep the width of their bars, the pedal group takes the rest
    // and the groups stand a little closer.
    const float shared = drawbars_inner_width(window_width) - 2 * scaled(kGroupSpacing);
    // A float total of 21 keeps the share divisions below in floating point.
    const float total = 2 * kManualShare + kPedalShare;
    // Both minimums must hold. At scale 1.0 a 900 px window leaves 615 - 28 = 587, so a manual
    // would get 587 x 9 / 21 = 251.6, less than 258, and the shares are refused. From 915 px on,
    // 602 x 9 / 21 = 258 just fits and the pedal has 86.
    const bool shares_fit =
        shared * kManualShare / total >= kManualGroupWidth && shared * kPedalShare / total >= kPedalGroupMinWidth;
    const tk::Length manual =
        shares_fit ? tk::Length::fill_portion(kManualShare) : tk::Length::fixed(kManualGroupWidth);
    // In the narrow case the pedal fills what two fixed manuals and two tighter gaps leave: 615 -
    // 516 - 20 = 79 px for a 900 px window at scale 1.0.
    const tk::Length pedal = shares_fit ? tk::Length::fill_portion(kPedalShare) : tk::Length::fill();
    tk::Row<Message> groups =
        tk::Row<Message>().spacing(scaled(shares_fit ? kGroupSpacing : kTightGroupSpacing)).width(tk::Length::fill());
    groups.add(drawbar_group(registration_text(upper), "Upper", false, std::move(upper_bars), manual));
    groups.add(drawbar_group(pedal_text, "Pedal", false, std::move(pedal_bars), pedal));
    groups.add(drawbar_group(registration_text(lower), lower_silent ? "Lower \u00b7 no keys or channel" : "Lower",
                             lower_silent, std::move(lower_bars), manual));
    // As tall as its content: the lower cards follow right under the bars.
    return sized(card<Message>("Drawbars", std::nullopt, tk::Column<Message>().push(std::move(groups))),
                 tk::Length::fill(), tk::Length::shrink());
}

tk::Element<Message> percussion_card(params::QuorleParams& p) {
    // Read once per build: it enables the three option tabs and picks the hint, whose second
    // sentence matches the dimmed 1' bar in drawbars_card.
    const bool perc = p.perc_on.value();
    tk::Row<Message> row = tk::Row<Message>().spacing(scaled_6()).align(tk::Alignment::Center);
    row.add(tab(p.perc_on, "Perc", false));
    row.add(tab(p.perc_soft, "Soft", !perc));
    row.add(tab(p.perc_fast, "Fast", !perc));
    row.add(tab(p.perc_third, "3rd", !perc));
    // Adds to the row's spacing, which applies on both sides of it, so the hint stands further
    // from the tabs than they do from each other.
    row.add(tk::Space{tk::Length::fixed(scaled_4()), tk::Length::shrink()});
    // Takes the width the tabs leave and breaks where that runs out.
    row.add(tk::text(perc ? "Upper manual only. 1' is silent." : "Upper manual only.")
                .wrapping()
                .with_width(tk::Length::fill())
                .with_size(kHintSize)
                .with_line_height(tk::LineHeight::relative(1.3f))
                .with_color(theme::DIM_TEXT));
    // The inner column fills the card's height, as the row of lower cards sets that height and not
    // the content.
    return sized(card<Message>("Percussion", std::nullopt,
                               tk::Column<Message>().height(tk::Length::fill()).push(std::move(row))),
                 tk::Length::fill(), tk::Length::fill());
}

tk::Element<Message> character_card(params::QuorleParams& p) {
    tk::Row<Message> row = tk::Row<Message>().spacing(scaled_8()).align(tk::Alignment::Center);
    row.add(tab(p.vintage, "Vintage", false));
    row.add(tab(p.keycomp, "Key Comp", false));
    row.add(knob(p.click, "Click"));
    return sized(
        card<Message>("Character", std::nullopt, tk::Column<Message>().height(tk::Length::fill()).push(std::move(row))),
        tk::Length::fill(), tk::Length::fill());
}

tk::Element<Message> output_card(params::QuorleParams& p) {
    tk::Row<Message> row = tk::Row<Message>().spacing(scaled_6()).align(tk::Alignment::Center);
    row.add(knob(p.tuning, "Tuning"));
    row.add(knob(p.gain, "Gain"));
    return sized(
        card<Message>("Output", std::nullopt, tk::Column<Message>().height(tk::Length::fill()).push(std::move(row))),
        tk::Length::fill(), tk::Length::fill());
}

tk::Element<Message> rotary_card(const QuorleGui& s) {
    // The editor state is const, but params points to mutable parameters, and the controls below
    // need them mutable.
    auto& r = s.params->fx.rotary;
    // A null channel is allowed here and leaves live.speed empty. Only the speed is used from this
    // result.
    const RotaryLive live = rotary_live(s.rotary_display.get());

    tk::Element<Message> cabinet = param_element(
        wd::toggle_button_element({.label = "Cabinet", .accent = theme::ACCENT, .param = &r.on, .compact = true}));

    wd::Segmented speed;
    // The speed reported by the engine is kept apart from the chosen one in param, so the two can
    // differ.
    speed.live = live.speed;
    speed.options = {"Stop", "Slow", "Fast"};
    // Paired with the options by position, so both lists need the same length and order.
    speed.sublabels = {"coast", "chorale", "tremolo"};
    speed.row_height = kSpeedRowHeight;
    speed.width = tk::Length::fill();
    speed.param = &r.speed;
    speed.text_size = 12;
    speed.button_style = true;

    wd::Segmented brake;
    brake.options = {"Run", "Brake"};
    brake.width = tk::Length::fixed(kBrakeWidth);
    brake.param = &r.brake;
    brake.text_size = 11;

    // The three flexible spaces share the leftover width equally, which puts Mix and Balance at
    // the edges and the other two evenly between them.
    tk::Row<Message> knobs = tk::Row<Message>().width(tk::Length::fill()).align(tk::Alignment::Center);
    knobs.add(knob(r.mix, "Mix"));
    knobs.add(tk::horizontal_space());
    knobs.add(knob(r.dist, "Distance"));
    knobs.add(tk::horizontal_space());
    knobs.add(knob(r.spread, "Spread"));
    knobs.add(tk::horizontal_space());
    knobs.add(knob(r.bal, "Balance"));

    tk::Column<Message> body = tk::Column<Message>().spacing(scaled_12()).height(tk::Length::fill());
    // The top view: a picture only here (no listener handles), turning with the live rotors.
    pallidor::displays::RotaryDisplay view;
    view.colour = theme::ACCENT;
    // Distance and spread are taken with modulation applied, so the picture can differ from the
    // knobs' base settings. Both are read when the view is built.
    view.distance = r.dist.modulated_plain_value();
    view.spread = r.spread.modulated_plain_value();
    // A raw pointer that may be null; a channel given here has to outlive the view.
    view.rotor_channel = s.rotary_display.get();
    body.add(param_element(pallidor::displays::rotary_display_element(view)));
    body.add(param_element(wd::segmented_element(std::move(speed))));
    // The trailing space takes the rest of the width and holds the 104 px brake switch at the left
    // edge.
    body.add(tk::Row<Message>()
                 .width(tk::Length::fill())
                 .push(param_element(wd::segmented_element(std::move(brake))))
                 .push(tk::horizontal_space()));
    body.add(std::move(knobs));
    return sized(card<Message>("Rotary Cabinet", std::move(cabinet), std::move(body)), tk::Length::fixed(kRotaryWidth),
                 tk::Length::fill());
}

}  // namespace

// Gives eleven characters for any input: nine digits and two spaces. For example 8, 8, 8 and six
// zeros give "888 000 000".
std::string registration_text(std::span<const std::int32_t, 9> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Puts a space before indexes 3 and 6; the i > 0 test prevents one at the front.
        if (i > 0 && i % 3 == 0) out += ' ';
        // Clamping comes before the character sum, so the result is one digit from 0 to 8: -1
        // gives '0' and 12 gives '8'.
        out += static_cast<char>('0' + std::clamp<std::int32_t>(values[i], 0, 8));
    }
    return out;
}

// Starts from the struct's defaults and overwrites only what the channel supplies. Phases and
// speed are tested separately, so either can be present without the other.
RotaryLive rotary_live(const kestrune::osc_buffer::DataChannel* channel) {
    RotaryLive out;
    if (!channel) return out;
    if (const auto phases = pallidor::displays::rotary_rotor_phases(channel)) {
        out.horn_phase = (*phases)[0];
        out.drum_phase = (*phases)[1];
        out.live = true;
    }
    // The speed is the third value, so a shorter channel leaves it empty. Empty means that no
    // speed is known, which differs from a reported 0.
    if (channel->size() >= 3) {
        const float v = channel->read(2);
        // Finiteness is tested first because lround has no defined result for NaN or infinity;
        // those and values not above zero become 0. Otherwise 1.6 rounds to 2 and 5000 is held to
        // 1000. The L suffix matches lround's long, as std::min needs equal types.
        out.speed = std::isfinite(v) && v > 0.0f ? static_cast<std::uint32_t>(std::min(std::lround(v), 1000L)) : 0u;
    }
    return out;
}

bool lower_manual_has_keys(std::int32_t split, std::int32_t lower_split) {
    // The pedal zone ends just below the split, and at note 48 at the latest.
    const std::int32_t pedal_top = std::min(split - 1, 48);
    // The lower zone runs from the note after the pedals to the one below lower_split, at most 96.
    // Splits 36 and 60 give 36..59, so it has keys; 40 and 40 would give 40..39, so it is empty.
    // With split 60 the cap at 48 applies, and a lower split of 50 still leaves note 49.
    return std::min(lower_split - 1, 96) >= pedal_top + 1;
}

tk::Element<Message> organ_page(const QuorleGui& s) {
    params::QuorleParams& p = *s.params;
    tk::Row<Message> lower_cards =
        tk::Row<Message>().spacing(3).width(tk::Length::fill()).height(tk::Length::fixed(scaled(kLowerRowHeight)));
    // The only card in this row without a fixed width, so it takes what Character and Output
    // leave.
    lower_cards.add(percussion_card(p));
    lower_cards.add(sized(character_card(p), tk::Length::fixed(scaled(kCharacterWidth)), tk::Length::fill()));
    lower_cards.add(sized(output_card(p), tk::Length::fixed(scaled(kOutputWidth)), tk::Length::fill()));
    tk::Column<Message> left = tk::Column<Message>().spacing(3).width(tk::Length::fill()).height(tk::Length::fill());
    // Needs the window's width because the choice between shares and fixed widths is made while
    // building, before any layout has run.
    left.add(drawbars_card(p, s.window.width));
    left.add(std::move(lower_cards));
    return tk::Row<Message>()
        .spacing(3)
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .push(std::move(left))
        .push(rotary_card(s));
}

}  // namespace quorle::editor
