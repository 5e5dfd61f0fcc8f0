/*
 * Builds the three parts of an effect's panel from its parameters: the display, the row of
 * controls and the XY pad with its two axis pickers. Each builder picks its content by effect kind
 * and gives the widgets pointers into the FxParams passed in, so that object has to outlive them.
 * Values that modulation can move pass through shown and shown_plain, which prefer the live value
 * and fall back to the parameter's own. Those numbers are read while the element is being built,
 * so a display follows modulation only by being built again.
 */
#include "pallidor/src/panels/effect_panel.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/effects/smoothing/tempo_sync.hpp"
#include "kestrune/src/params/fx_pad_targets.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/displays/chorus_display.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/distortion_display.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/flanger_display.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/fx_rack/effect_params.hpp"
#include "pallidor/src/gestures/violation.hpp"
#include "pallidor/src/widgets/segmented.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"

namespace quorle::pallidor::panels {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
namespace dp = quorle::pallidor::displays;
namespace kp = kestrune::params;
using kestrune::effects::smoothing::tempo_sync_rate;

namespace {

constexpr toolkit::Color kSecondColour = dp::CYAN;
// Synced chorus, flanger and delay displays all assume this tempo, so their pictures do not follow
// the host's.
constexpr float kDisplayTempoBpm = 120.0f;
constexpr float kSelectorPadY = 6;
constexpr float kDegreesPerTurn = 360.0f;

// The choice of an enumeration's current value when it is below `count`, else 0.
std::uint8_t choice_below(const gestures::EnumParam& p, std::int32_t count) {
    const std::int32_t v = gestures::unmodulated_plain(p);
    // The range test comes before the narrowing cast, since -1 would otherwise turn into 255. With
    // a count of 4, a value of 3 stays 3 and 4 becomes 0.
    return v >= 0 && v < count ? static_cast<std::uint8_t>(v) : 0;
}

std::uint8_t sync_choice(const gestures::EnumParam& sync) {
    const std::int32_t v = gestures::unmodulated_plain(sync);
    // Only 1..12 reach tempo_sync_rate as they are; -1 and 13 both become 0.
    return v >= 1 && v <= 12 ? static_cast<std::uint8_t>(v) : 0;
}

// The modulation target of a parameter: the float destination that moves it, if any.
std::optional<FxModTarget> target_of(const FxParams& fx, const gestures::FloatParam& p) {
    return kp::float_destination_of(fx, p);
}

// A parameter's shown value: the live modulated one while a slot drives its destination.
float shown(const FxParams& fx, const gestures::FloatParam& p, const LiveLookup& live) {
    // A parameter without a destination gets kNoModTarget, which makes shown_plain skip the
    // lookup.
    return shown_plain(p, target_of(fx, p).value_or(kNoModTarget), live);
}

// A panel knob, bound to the parameter's modulation destination when it has one.
KnobControl knob(const FxParams& fx, gestures::FloatParam& p, const char* label) {
    wd::Knob k = panel_knob_record(label);
    k.param = &p;
    return {std::move(k), target_of(fx, p)};
}

// Rate and sync travel in one control, so the widget can switch between a free value and a
// division. Unlike KnobControl, which takes the optional target, this record marks a missing one
// with kNoModTarget.
RateControl rate_control(const FxParams& fx, gestures::FloatParam& rate, gestures::EnumParam& sync, const char* label) {
    return RateControl{&rate, &sync, label, target_of(fx, rate).value_or(kNoModTarget)};
}

// The LFO rate a Chorus or Flanger display runs at: the division's rate at 120 BPM while
// synced, else the shown free rate.
float display_rate(const FxParams& fx, const gestures::EnumParam& sync, const gestures::FloatParam& rate,
                   const LiveLookup& live) {
    const auto synced = tempo_sync_rate(sync_choice(sync), kDisplayTempoBpm);
    // While synced, the free rate and any modulation of it are ignored.
    return synced.synced ? synced.rate_hz : shown(fx, rate, live);
}

GestureElement selector(wd::SegmentedParam param, std::vector<wd::SegmentOption> options, float width) {
    wd::Segmented s;
    s.options = std::move(options);
    s.param = param;
    s.width = tk::Length::fixed(width);
    s.text_size = kPanelTextSize;
    return tk::Container<gestures::ParamGesture>(wd::segmented_element(std::move(s)))
        .padding(tk::Padding(kSelectorPadY, 0));
}

std::vector<wd::SegmentOption> texts(std::initializer_list<const char*> labels) {
    std::vector<wd::SegmentOption> out;
    for (const char* l : labels) out.emplace_back(wd::SegmentText(l));
    return out;
}

}  // namespace

float shown_plain(const gestures::FloatParam& p, FxModTarget target, const LiveLookup& live_lookup) {
    // The live value is used only if there is a target, a lookup is set, it returns a number and
    // that number is finite. The finite test has to come before the clamp, which does not stop a
    // NaN. A live 1.2 is clamped to 1.0 and then converted to the parameter's plain value.
    if (target != kNoModTarget && live_lookup)
        if (const std::optional<float> n = live_lookup(target); n && std::isfinite(*n))
            return gestures::snap_normalized(p, std::clamp(*n, 0.0f, 1.0f));
    return gestures::unmodulated_plain(p);
}

// Most displays get plain numbers to draw, and some also get parameter pointers. A number can
// differ from its parameter's own value while a slot drives it, so the two are not
// interchangeable.
GestureElement effect_display(FxKind kind, FxParams& fx, tk::Color accent, const LiveLookup& live,
                              RotorSource rotor_source) {
    switch (kind) {
        case FxKind::Filter: {
            dp::FilterDisplay d;
            d.cutoff_param = &fx.filter.cutoff;
            d.resonance_param = &fx.filter.res;
            d.colour = accent;
            d.cutoff = shown(fx, fx.filter.cutoff, live);
            d.resonance = shown(fx, fx.filter.res, live);
            // The limit 4 matches the four labels of the mode selector in effect_controls; a new
            // mode needs both changed.
            d.mode = choice_below(fx.filter.mode, 4);
            return dp::display_element(std::move(d));
        }
        case FxKind::Distortion: {
            dp::DistortionDisplay d;
            d.drive = shown(fx, fx.dist.drive, live);
            d.tone = shown(fx, fx.dist.tone, live);
            d.mix = shown(fx, fx.dist.mix, live);
            // Bias and the four values after it are read without the live lookup, so they show the
            // parameter's own setting even while modulation runs.
            d.bias = gestures::unmodulated_plain(fx.dist.bias);
            d.low_cut = gestures::unmodulated_plain(fx.dist.lcut);
            d.presence = gestures::unmodulated_plain(fx.dist.pres);
            d.crossover = gestures::unmodulated_plain(fx.dist.xover);
            d.keep = gestures::unmodulated_plain(fx.dist.keep);
            d.shape = choice_below(fx.dist.shape, 3);
            d.colour = accent;
            return dp::display_element(std::move(d));
        }
        case FxKind::Chorus: {
            dp::ChorusDisplay d;
            d.rate = display_rate(fx, fx.chorus.sync, fx.chorus.rate, live);
            d.depth = shown(fx, fx.chorus.depth, live);
            d.delay = gestures::unmodulated_plain(fx.chorus.delay);
            d.spread = gestures::unmodulated_plain(fx.chorus.spread);
            // The parameter is in degrees and the display takes a fraction of a turn: 90 becomes
            // 0.25.
            d.phase = gestures::unmodulated_plain(fx.chorus.phase) / kDegreesPerTurn;
            d.tone = gestures::unmodulated_plain(fx.chorus.tone);
            d.drift = gestures::unmodulated_plain(fx.chorus.drift);
            // Clamping before the cast keeps the order of large values: 300 becomes 255, where a
            // bare cast would wrap it to 44.
            d.voices = static_cast<std::uint8_t>(std::clamp(gestures::unmodulated_plain(fx.chorus.voices), 0, 255));
            // Only the value 1 selects the triangle; an out-of-range value reads as 0 and gives
            // the other shape.
            d.triangle = choice_below(fx.chorus.shape, 2) == 1;
            d.running = fx.chorus.on.value();
            d.colour = accent;
            d.second = kSecondColour;
            return dp::display_element(std::move(d));
        }
        case FxKind::Flanger: {
            dp::FlangerDisplay d;
            d.rate = display_rate(fx, fx.flanger.sync, fx.flanger.rate, live);
            d.depth = shown(fx, fx.flanger.depth, live);
            d.delay = gestures::unmodulated_plain(fx.flanger.delay);
            // Feedback and mix follow modulation here, as depth does, while delay, phase and
            // damping show their own settings.
            d.feedback = shown(fx, fx.flanger.fb, live);
            d.mix = shown(fx, fx.flanger.mix, live);
            d.phase = gestures::unmodulated_plain(fx.flanger.phase) / kDegreesPerTurn;
            d.damping = gestures::unmodulated_plain(fx.flanger.damp);
            d.triangle = choice_below(fx.flanger.shape, 2) == 1;
            d.running = fx.flanger.on.value();
            d.colour = accent;
            d.second = kSecondColour;
            return dp::display_element(std::move(d));
        }
        case FxKind::Delay: {
            dp::DelayTaps d;
            const std::optional<float> synced = kp::synced_delay_time(fx.delay, kDisplayTempoBpm);
            // The display gets the time and feedback parameters only while the delay runs free.
            // When synced, the time comes from the division, so echo stays at its default.
            if (!synced) d.echo = dp::DelayEchoParams{&fx.delay.time, &fx.delay.fb};
            d.low_cut = &fx.delay.lcut;
            d.high_cut = &fx.delay.hcut;
            d.colour = accent;
            // A synced time takes precedence over modulation of the free time.
            d.time_s = synced ? *synced : shown(fx, fx.delay.time, live);
            d.feedback = shown(fx, fx.delay.fb, live);
            return dp::display_element(std::move(d));
        }
        case FxKind::Reverb: {
            dp::ReverbEcho d;
            // Pre-delay is passed twice, as the parameter itself and as the number to draw, and
            // the number leaves modulation out.
            d.predelay_param = &fx.reverb.pre;
            d.left_colour = accent;
            d.right_colour = kSecondColour;
            d.size = shown(fx, fx.reverb.size, live);
            d.damping = shown(fx, fx.reverb.damp, live);
            d.stereo_width = gestures::unmodulated_plain(fx.reverb.width);
            d.predelay_s = gestures::unmodulated_plain(fx.reverb.pre);
            d.type = choice_below(fx.reverb.type, 3);
            return dp::display_element(std::move(d));
        }
        case FxKind::EQ: {
            dp::EqCurve d;
            // The curve receives the whole EQ group and no separate numbers, so the live lookup is
            // not passed on for this kind.
            d.group = &fx.eq;
            d.colour = accent;
            return dp::display_element(std::move(d));
        }
        case FxKind::Rotary:
            // Rotary leaves the switch and is built below it, which also gives the function a
            // return value for a kind outside the enumeration.
            break;
    }
    dp::RotaryDisplay d;
    d.params = dp::RotaryListenerParams{&fx.rotary.dist, &fx.rotary.spread};
    d.colour = accent;
    d.distance = gestures::unmodulated_plain(fx.rotary.dist);
    d.spread = gestures::unmodulated_plain(fx.rotary.spread);
    // This is the one display that uses rotor_source; the other kinds ignore it.
    d.rotor_channel = rotor_source;
    return dp::display_element(std::move(d));
}

// The order of the emplace_back calls is the order of the returned controls. An unknown kind
// yields an empty list. Accent and styles matter only to the model columns of Delay and Reverb.
std::vector<PanelControl> effect_controls(FxKind kind, FxParams& fx, tk::Color accent, const PanelStyles& styles) {
    std::vector<PanelControl> c;
    switch (kind) {
        case FxKind::Filter:
            c.emplace_back(selector(&fx.filter.mode, texts({"LP", "HP", "BP", "Notch"}), 180));
            c.emplace_back(knob(fx, fx.filter.cutoff, "Cutoff"));
            c.emplace_back(knob(fx, fx.filter.res, "Resonance"));
            break;
        case FxKind::Distortion:
            // Distortion's mix has no knob in this list although the display draws it; the same
            // holds for Flanger.
            c.emplace_back(knob(fx, fx.dist.drive, "Drive"));
            c.emplace_back(knob(fx, fx.dist.tone, "Tone"));
            c.emplace_back(selector(&fx.dist.shape, texts({"Soft", "Hard", "Fold"}), 150));
            c.emplace_back(knob(fx, fx.dist.bias, "Bias"));
            c.emplace_back(knob(fx, fx.dist.lcut, "Low cut"));
            c.emplace_back(knob(fx, fx.dist.pres, "Presence"));
            c.emplace_back(knob(fx, fx.dist.xover, "Crossover"));
            c.emplace_back(knob(fx, fx.dist.keep, "Low keep"));
            break;
        case FxKind::Chorus:
            c.emplace_back(rate_control(fx, fx.chorus.rate, fx.chorus.sync, "Rate"));
            c.emplace_back(knob(fx, fx.chorus.depth, "Depth"));
            c.emplace_back(knob(fx, fx.chorus.delay, "Time"));
            c.emplace_back(selector(&fx.chorus.voices, texts({"1", "2", "3", "4"}), 96));
            c.emplace_back(knob(fx, fx.chorus.spread, "Spread"));
            c.emplace_back(shape_selector(fx.chorus.shape));
            c.emplace_back(knob(fx, fx.chorus.phase, "Phase"));
            c.emplace_back(knob(fx, fx.chorus.tone, "Tone"));
            c.emplace_back(knob(fx, fx.chorus.drift, "Drift"));
            break;
        // The braces are required: feedback is initialized inside this case, and C++ forbids later
        // case labels from jumping past it within the same scope.
        case FxKind::Flanger: {
            c.emplace_back(rate_control(fx, fx.flanger.rate, fx.flanger.sync, "Rate"));
            c.emplace_back(knob(fx, fx.flanger.depth, "Depth"));
            c.emplace_back(knob(fx, fx.flanger.delay, "Time"));
            KnobControl feedback = knob(fx, fx.flanger.fb, "Feedback");
            // The flag has to be set before the record is moved into the list.
            feedback.knob.bipolar = true;
            c.emplace_back(std::move(feedback));
            c.emplace_back(shape_selector(fx.flanger.shape));
            c.emplace_back(knob(fx, fx.flanger.phase, "Phase"));
            c.emplace_back(knob(fx, fx.flanger.damp, "Damp"));
            break;
        }
        case FxKind::Delay:
            // The model column edits the delay type; Reverb starts with the same kind of column
            // for its own type.
            c.emplace_back(model_column(fx.delay.type, kDelayModelLabels, accent, styles));
            c.emplace_back(rate_control(fx, fx.delay.time, fx.delay.sync, "Time"));
            c.emplace_back(knob(fx, fx.delay.fb, "Feedback"));
            c.emplace_back(knob(fx, fx.delay.lcut, "Low Cut"));
            c.emplace_back(knob(fx, fx.delay.hcut, "High Cut"));
            break;
        case FxKind::Reverb:
            c.emplace_back(model_column(fx.reverb.type, kReverbModelLabels, accent, styles));
            c.emplace_back(knob(fx, fx.reverb.size, "Size"));
            c.emplace_back(knob(fx, fx.reverb.damp, "Damping"));
            c.emplace_back(knob(fx, fx.reverb.width, "Width"));
            c.emplace_back(knob(fx, fx.reverb.pre, "Pre-delay"));
            break;
        case FxKind::EQ:
            c.emplace_back(knob(fx, fx.eq.lcut, "Low cut"));
            c.emplace_back(knob(fx, fx.eq.lfreq, "Low"));
            c.emplace_back(knob(fx, fx.eq.lgain, "Low gain"));
            c.emplace_back(knob(fx, fx.eq.mfreq, "Mid"));
            c.emplace_back(knob(fx, fx.eq.mgain, "Mid gain"));
            c.emplace_back(knob(fx, fx.eq.mq, "Q"));
            c.emplace_back(knob(fx, fx.eq.hfreq, "High"));
            c.emplace_back(knob(fx, fx.eq.hgain, "High gain"));
            c.emplace_back(knob(fx, fx.eq.hcut, "High cut"));
            break;
        case FxKind::Rotary:
            c.emplace_back(selector(&fx.rotary.speed, texts({"Stop", "Slow", "Fast"}), 150));
            c.emplace_back(selector(&fx.rotary.brake, texts({"Run", "Brake"}), 110));
            c.emplace_back(knob(fx, fx.rotary.dist, "Distance"));
            c.emplace_back(knob(fx, fx.rotary.spread, "Spread"));
            c.emplace_back(knob(fx, fx.rotary.bal, "Balance"));
            break;
    }
    return c;
}

FxPadParts fx_pad_parts(FxKind kind, FxParams& fx, tk::Color accent, const LiveLookup& live, const PanelStyles& styles,
                        bool pointer_taken) {
    const std::vector<kp::FxPadTarget> targets = kp::fx_pad_targets(fx, kind);
    auto [x, y] = kp::fx_pad_axes(fx, kind);
    // The pair is a reference, so the pickers below work on the stored axis choice of this effect
    // and not on a copy. The remainder keeps the index inside the array for any kind.
    kp::FxPadParams& pair = fx.pads[static_cast<std::size_t>(kind) % fx.pads.size()];
    if (targets.size() < 2 || x >= targets.size() || y >= targets.size()) {
        // fx_pad_axes keeps both indices inside a list of at least three targets.
        gestures::report_violation("effect panel: pad axes outside the target list");
        return {tk::Space{tk::Length::shrink(), tk::Length::shrink()},
                tk::Space{tk::Length::fill(), tk::Length::fill()},
                tk::Space{tk::Length::shrink(), tk::Length::shrink()}};
    }
    wd::XyPad pad;
    // Gives the pad the lookup's normalized number, where shown_plain would return plain units. An
    // empty result means that the target has no destination, that no lookup is set or that the
    // lookup has no value.
    const auto live_of = [&](const kp::FxPadTarget& t) -> std::optional<float> {
        if (t.destination == kNoModTarget || !live) return std::nullopt;
        return live(t.destination);
    };
    // The shown values and the parameters must come from the same target entry, or the pad would
    // draw one parameter and edit another.
    pad.x_shown = live_of(targets[x]);
    pad.y_shown = live_of(targets[y]);
    pad.x_param = targets[x].param;
    pad.y_param = targets[y].param;
    pad.x_label = std::string(targets[x].label);
    pad.y_label = std::string(targets[y].label);
    // The wheel edits the parameter effect_mix returns for this kind, in addition to the two axes.
    pad.wheel_param = &fx_rack::effect_mix(fx, kind);
    pad.colour = accent;
    pad.pointer_taken = pointer_taken;
    // Each picker gets its own stored choice and index first, then the other axis's index. For x =
    // 0 and y = 2 the Y picker receives 2, 0 and the X picker 0, 2. The pad is moved from here, so
    // nothing may read it afterwards.
    return {pad_axis_picker(targets, live, accent, styles, pair.y, y, x, "Y"), wd::xy_pad_element(std::move(pad)),
            pad_axis_picker(targets, live, accent, styles, pair.x, x, y, "X")};
}

}  // namespace quorle::pallidor::panels
