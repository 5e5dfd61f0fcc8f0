/*
 * Draws an echo train above a loop-filter plot and turns drags on their handles into parameter
 * changes. Drawing and dragging both start from delay_taps_geometry, which fixes the pixel layout
 * and time axis. display_draw rebuilds the bars and curves kept in the mutable state when their
 * keys change, then paints handles at the current values. display_update builds a handle list the
 * same way, and binding_of maps the hit index back to parameters, so the two must agree on handle
 * order. The drag formulas invert the placing formulas and have to change with them.
 */
#include "pallidor/src/displays/delay_taps.hpp"

#include <cmath>
#include <complex>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;

namespace {

constexpr float kEchoFraction = 0.58f;  // of the plot height, with the loop panel
// The loop panel's captions sit in this gap, 14 px above the panel's top.
constexpr float kLoopGapPx = 32.0f;
constexpr float kLoopBottomPx = 4.0f;
constexpr float kMinSpanS = 0.6f;
constexpr float kMaxSyncedSpanS = 8.0f;
constexpr float kSyncedSpanFactor = 6.5f;
// Used in both directions: delay_echo_level turns a level into a height with it, and
// display_update turns a pointer height back into feedback.
constexpr float kEchoRangeDb = 48.0f;
constexpr float kBarFill = 0.9f;  // of the echo section at 0 dB
// Kept below 1 so that the train's level falls with each repeat.
constexpr float kMaxFeedback = 0.99f;
constexpr float kMinTimeS = 0.001f;
constexpr float kLoopTopDb = 6.0f;
constexpr float kLoopSpanDb = 42.0f;  // +6 dB at the top, -36 dB at the bottom
constexpr float kGridStepS = 0.25f;
constexpr float kHandleRadius = 5.0f;
constexpr float kActiveHandleRadius = 6.5f;

// With a time parameter the axis spans its whole range, so it stays put while the echo point is
// dragged. Otherwise it follows the shown time: 0.375 s gives 6.5 * 0.375 = 2.4375 s.
float time_span(const DelayTaps& d) {
    if (d.echo && d.echo->time) return std::max(d.echo->time->range().unnormalize(1.0f), kMinSpanS);
    return clamp_safe(kSyncedSpanFactor * d.time_s, kMinSpanS, kMaxSyncedSpanS);
}

// A bar at 0 dB fills 90% of the echo section; the 1 px floor keeps the faintest ones visible.
float bar_height(const DelayTapsGeometry& g, float level) {
    return std::max(kBarFill * g.d * delay_echo_level(level), 1.0f);
}

// Passing the filter n times multiplies its gain in dB by n. At -6 dB, one pass lands at (6 + 6) /
// 42 = 0.29 of the panel from the top and three at (6 + 18) / 42 = 0.57. The 1e-6 floor keeps the
// logarithm finite for a zero response.
float loop_y(const DelayTapsGeometry& g, float response, int passes) {
    const float db = 20.0f * std::log10(response > 1e-6f ? response : 1e-6f);
    return g.loop_top + clamp_safe((kLoopTopDb - passes * db) / kLoopSpanDb, 0.0f, 1.0f) * g.loop_height;
}

// Both cuts must be non-null. The low cut goes in first, but the pair comes back with the high
// cut's coefficient first, as onepole_response expects.
std::pair<float, float> loop_coeffs(const DelayTaps& d) {
    return kestrune::effects::delay::cut_coeffs(d.low_cut->value(), d.high_cut->value(), kDelayDisplayRateHz);
}

// How fast the repeats turn blue: faster when the loop filter is narrow.
float blue_rate(const DelayTaps& d, const DelayTapsGeometry& g) {
    if (!g.loop) return 0.12f;
    // Equal or crossed cuts give the top rate of 0.62; a log ratio of kLnAxisSpan or more gives
    // the base 0.12. The lower bound on the divisor avoids dividing by zero.
    const float ratio = d.high_cut->value() / std::max(d.low_cut->value(), kAxisMinHz);
    return 0.12f + 0.5f * clamp_safe(1.0f - std::log(ratio) / kLnAxisSpan, 0.0f, 1.0f);
}

// The parameters one handle moves, sideways first; entries from count on are null and must not be
// used.
struct HandleBinding {
    std::array<FloatParam*, 2> params{};
    std::size_t count = 0;
    enum class Kind { Echo, LowCut, HighCut } kind = Kind::Echo;
};

// Follows the order of delay_taps_handles: with an echo point the indices mean echo, low cut, high
// cut; without one, 0 is the low cut and 1 the high cut.
HandleBinding binding_of(const DelayTaps& d, std::size_t index) {
    if (d.echo) {
        if (index == 0) return {{d.echo->time, d.echo->feedback}, 2, HandleBinding::Kind::Echo};
        --index;
    }
    if (index == 0) return {{d.low_cut, nullptr}, 1, HandleBinding::Kind::LowCut};
    return {{d.high_cut, nullptr}, 1, HandleBinding::Kind::HighCut};
}

}  // namespace

DelayTapsGeometry delay_taps_geometry(const DelayTaps& d, const Rect& bounds) {
    DelayTapsGeometry g;
    g.plot = plot_area(bounds);
    g.loop = d.low_cut && d.high_cut;
    // A plot 200 px high with the loop panel gives 116 px to the echoes and leaves 200 - 116 - 32
    // - 4 = 48 px for the panel.
    g.d = g.loop ? std::round(kEchoFraction * g.plot.height) : g.plot.height;
    g.baseline = g.plot.top + g.d;
    g.loop_top = g.baseline + kLoopGapPx;
    g.loop_height = std::max(g.plot.height - g.d - kLoopGapPx - kLoopBottomPx, 1.0f);
    g.span_s = time_span(d);
    return g;
}

// Half amplitude is about -6 dB, so 1 - 6.02 / 48 = 0.875. Zero gives minus infinity, which the
// clamp turns into 0.
float delay_echo_level(float linear) {
    return clamp_safe(1.0f + 20.0f * std::log10(linear) / kEchoRangeDb, 0.0f, 1.0f);
}

// Evaluates both one-pole filters on the unit circle: the first coefficient as a low-pass, the
// second as one minus a low-pass, which makes a high-pass.
float onepole_response(std::pair<float, float> coeffs, float freq_hz, float sample_rate) {
    const double w = 2.0 * 3.14159265358979323846 * freq_hz / sample_rate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    // A zero coefficient is answered directly because at 0 Hz the formula would be 0 / 0. For the
    // second coefficient it means no low cut at all.
    const auto lp = [&](double c) { return c == 0.0 ? std::complex<double>(0.0) : c / (1.0 - (1.0 - c) * z1); };
    return static_cast<float>(std::abs(lp(coeffs.first)) * std::abs(1.0 - lp(coeffs.second)));
}

std::vector<DelayTap> delay_tap_bars(const DelayTaps& d, const DelayTapsGeometry& g) {
    std::vector<DelayTap> out;
    const float step = std::max(d.time_s, kMinTimeS);  // NaN takes the minimum
    const float decay = std::min(kMaxFeedback, std::max(d.feedback, 0.0f));
    const float k = blue_rate(d, g);
    const PlotArea& p = g.plot;
    float level = 1.0f;
    // Ends at the bar limit, past the right edge or at -48 dB. With feedback 0.4, about -7.96 dB a
    // repeat, the sixth repeat at -47.8 dB is the last that can show.
    for (std::size_t j = 0; j < kMaxDelayBars && level > 0.0f; ++j) {
        const float x = p.left + step * static_cast<float>(j) / g.span_s * p.width;
        if (x > p.right() || delay_echo_level(level) <= 0.0f) break;
        Color c = CAPTION;
        if (j > 0) {
            // At the base rate of 0.12 each repeat moves 4.8% towards blue; at 0.62 it moves
            // 24.8%, so the fifth is fully blue.
            c = toolkit::lerp(d.colour, DELAY_BLUE, clamp_safe(static_cast<float>(j) * k * 0.4f, 0.0f, 1.0f));
            c.a = 0.35f + 0.65f * delay_echo_level(level);
        }
        out.push_back({x, bar_height(g, level), c});
        level *= decay;
    }
    return out;
}

std::vector<Point> delay_taps_handles(const DelayTaps& d, const DelayTapsGeometry& g) {
    std::vector<Point> out;
    const PlotArea& p = g.plot;
    if (d.echo) {
        const float fb = d.feedback > 0.0f ? std::min(d.feedback, kMaxFeedback) : 0.0f;
        const float m = fb > 0.0f ? delay_echo_level(fb) : 0.0f;
        // Same height as the first repeat's bar, so the point sits on its top; clamping keeps it
        // within the plot when the time exceeds the axis.
        out.push_back(clamp_to_rect({p.left + p.width * std::max(d.time_s, kMinTimeS) / g.span_s,
                                     g.baseline - std::max(kBarFill * g.d * m, 1.0f)},
                                    p.rect()));
    }
    if (g.loop) {
        const auto coeffs = loop_coeffs(d);
        for (const FloatParam* cut : {d.low_cut, d.high_cut}) {
            const float f = cut->value();
            // The height comes from both cuts together, so the point lies on the one-pass curve
            // even where the other cut also attenuates.
            out.push_back(clamp_to_rect(
                {log_freq_x(p.left, p.width, f), loop_y(g, onepole_response(coeffs, f, kDelayDisplayRateHz), 1)},
                p.rect()));
        }
    }
    return out;
}

void display_draw(const DelayTaps& d, const DelayTapsState& s, Renderer& r, const Rect& bounds, const Rect& clip) {
    const DelayTapsGeometry g = delay_taps_geometry(d, bounds);
    const PlotArea& p = g.plot;
    const float lcut = g.loop ? d.low_cut->value() : 0.0f;
    const float hcut = g.loop ? d.high_cut->value() : 0.0f;
    bool stale = false;
    // Whatever the layer's drawing below reads must be in one of the two keys, or an old picture
    // would stay. The cuts belong here too, since they set how fast the bars turn blue.
    if (s.taps_cache.stale(curve_key(bounds, g.d, g.span_s, d.time_s, d.feedback, lcut, hcut, g.loop ? 1 : 0,
                                     d.colour.r, d.colour.g, d.colour.b, d.colour.a))) {
        s.taps = delay_tap_bars(d, g);
        stale = true;
    }
    // Colour is left out because the curves hold positions only; a new colour already makes the
    // layer stale through the key above.
    if (g.loop && s.loop_cache.stale(curve_key(p.rect(), lcut, hcut))) {
        const auto coeffs = loop_coeffs(d);
        sample_log_columns(s.one_pass, p.left, p.width,
                           [&](float f) { return loop_y(g, onepole_response(coeffs, f, kDelayDisplayRateHz), 1); });
        sample_log_columns(s.three_passes, p.left, p.width,
                           [&](float f) { return loop_y(g, onepole_response(coeffs, f, kDelayDisplayRateHz), 3); });
        stale = true;
    }
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) {
        s.backdrop.draw(lr, bounds, [&](Renderer& br) { panel_backdrop(br, bounds); });
        for (int i = 1; kGridStepS * static_cast<float>(i) < g.span_s; ++i) {
            const float t = kGridStepS * static_cast<float>(i);
            const bool whole = std::fabs(t - std::round(t)) < 0.001f;
            fill_rect(lr, {p.left + t / g.span_s * p.width - 0.5f, p.top, 1, g.d}, whole ? RULE : GRID);
        }
        fill_rect(lr, {p.left, g.baseline - 1, p.width, 1}, RULE);
        std::vector<Point> tops;
        for (std::size_t j = 0; j < s.taps.size(); ++j) {
            const DelayTap& t = s.taps[j];
            fill_rounded_rect(lr, {t.x - 1.5f, g.baseline - t.height, 3, t.height}, 1.5f, t.colour);
            fill_circle(lr, {t.x, g.baseline - t.height}, 3.0f, t.colour);
            // The connecting line joins the repeats only and leaves out the dry bar.
            if (j > 0) tops.push_back({t.x, g.baseline - t.height});
        }
        if (tops.size() >= 2) stroke_polyline(lr, std::move(tops), 1.0f, d.colour.with_alpha(0.5f));
        if (!g.loop) return;
        plot_label(lr, "Feedback loop filter", p.left, g.loop_top - 14, LabelAlign::Left, DIM_TEXT, bounds);
        plot_label(lr, "three passes", p.right(), g.loop_top - 14, LabelAlign::Right, DELAY_BLUE, bounds);
        plot_label(lr, "one pass", p.right() - (text_width_estimate("three passes", kAxisTextSize) + 12),
                   g.loop_top - 14, LabelAlign::Right, d.colour, bounds);
        draw_decade_grid(lr, p.left, p.width, g.loop_top, g.loop_height, g.loop_top + g.loop_height + 8, bounds);
        // The 0 dB line: 6 dB below the top of a 42 dB span is one seventh of the height. It moves
        // if either constant changes.
        fill_rect(lr, {p.left, g.loop_top + g.loop_height / 7 - 0.5f, p.width, 1}, RULE);
        stroke_polyline(lr, s.three_passes, 1.5f, DELAY_BLUE.with_alpha(0.9f));
        stroke_polyline(lr, s.one_pass, kCurveWidthPx, d.colour);
    });

    // Handles are drawn outside the cached layer, so a change of the active one needs no redraw of
    // the bars and curves.
    const std::vector<Point> handles = delay_taps_handles(d, g);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const bool active = s.drag.is_active(i);
        draw_handle(r, handles[i], active ? kActiveHandleRadius : kHandleRadius, d.colour, active);
    }
}

void display_update(const DelayTaps& d, DelayTapsState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell) {
    const bool has_echo = d.echo && d.echo->time && d.echo->feedback;
    if (!has_echo && !(d.low_cut && d.high_cut)) return;
    // An echo lacking either parameter is dropped from a copy, so that the handle list and
    // binding_of agree on the indices and the echo binding holds no null.
    DelayTaps usable = d;
    if (!has_echo) usable.echo.reset();
    const DelayTapsGeometry g = delay_taps_geometry(usable, bounds);
    const std::vector<Point> handles = delay_taps_handles(usable, g);
    const HandleEvent e = handle_drag_event(s.drag, event, cursor, bounds, handles);
    const HandleBinding b = binding_of(usable, e.index);
    if (e.is(HandleEvent::Kind::Press) && b.kind == HandleBinding::Kind::Echo) {
        // The echo point shows the modulated time and feedback; the drag moves the ones the
        // host set.
        DelayTaps unmodulated = usable;
        unmodulated.time_s = gestures::unmodulated_plain(*b.params[0]);
        unmodulated.feedback = gestures::unmodulated_plain(*b.params[1]);
        // The geometry is still the one in use, so only the starting point changes, not the axis.
        // The echo point is first whenever the binding is Echo.
        start_drag_from(s.drag, delay_taps_handles(unmodulated, g).front());
    }
    const PlotArea& p = g.plot;
    answer_handle_event(e, std::span<FloatParam* const>(b.params.data(), b.count), s.edits, shell, [&](Point at) {
        if (b.kind == HandleBinding::Kind::Echo) {
            // Inverts the echo point's x. Left of the plot counts as 0 s; the slot numbers 0 and 1
            // follow the order of b.params.
            set_handle_axis(shell, s.edits, 0, *b.params[0], e.moved_x(),
                            std::max((at.x - p.left) / p.width, 0.0f) * g.span_s);
            // Inverts the bar height: three quarters of the way up is -12 dB, a feedback of about
            // 0.25. The baseline gives -48 dB, about 0.004, not zero.
            const float c = clamp_safe((g.baseline - at.y) / (kBarFill * g.d), 0.0f, 1.0f);
            set_handle_axis(shell, s.edits, 1, *b.params[1], e.moved_y(),
                            std::pow(10.0f, (c - 1.0f) * kEchoRangeDb / 20.0f));
        } else {
            // A cut handle ignores the pointer's height, which follows from the filter response.
            set_handle_axis(shell, s.edits, 0, *b.params[0], e.moved_x(), log_freq_at(p.left, p.width, at.x));
        }
    });
}

std::uint64_t display_look_key(const DelayTaps& d, const DelayTapsState& s) {
    const bool loop = d.low_cut && d.high_cut;
    toolkit::Hasher key;
    // The loop flag is hashed even when false, and the cuts are read only when both exist.
    key.all(d.echo.has_value(), time_span(d), d.time_s, d.feedback, loop);
    if (loop) key.all(d.low_cut->value(), d.high_cut->value());
    widgets::hash_colour(key, d.colour);
    // The count must match what delay_taps_handles returns: one for the echo and two for the cuts,
    // so three with both.
    hash_active_handles(key, s.drag, (d.echo ? 1 : 0) + (loop ? 2 : 0));
    return key.value();
}

toolkit::mouse::Interaction display_interaction(const DelayTaps&, const DelayTapsState& s) {
    return handle_drag_interaction(s.drag);
}

}  // namespace quorle::pallidor::displays
