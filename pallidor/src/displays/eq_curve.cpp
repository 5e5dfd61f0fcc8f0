/*
 * Draws an equalizer's response as a curve with five draggable handles and turns drags back into
 * parameter values. The widget state keeps the curve, the painted layers and the drag, while the
 * band values are read from the group again on each draw and event. Drawing resamples the curve
 * when its key goes stale, then paints the handles over the cached layer. Updating places the
 * handles with the same function as drawing, so a handle is grabbed where it is seen. Without a
 * group the display is a line at 0 dB that answers no events.
 */
#include "pallidor/src/displays/eq_curve.hpp"

#include <cmath>
#include <type_traits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/eq/eq_response.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;
using kestrune::params::EqParams;

namespace {

constexpr float kHandleRadius = 4.5f;
constexpr float kActiveHandleRadius = 6.0f;
constexpr float kGainOffDb = 0.01f;
constexpr float kCutEndMargin = 0.001f;  // normalized: a cut this close to an end is off

// Holds pointers into the group rather than copies, so that a drag writes to the parameters
// themselves; they must not outlive the group.
template <class P>
struct HandleParams {
    P* freq;
    P* gain;  // null for the cuts
};

// The parameters of handle i (const or not, as the group).
template <class G, class P = std::conditional_t<std::is_const_v<G>, const FloatParam, FloatParam>>
HandleParams<P> handle_params(G& g, std::size_t i) {
    // An index of 4 or more falls to the high cut, so freq is never null and callers need to test
    // only gain. This order decides which handle is which for drawing, dragging and the in-use
    // test alike.
    switch (i) {
        case 0:
            return {&g.lcut, nullptr};
        case 1:
            return {&g.lfreq, &g.lgain};
        case 2:
            return {&g.mfreq, &g.mgain};
        case 3:
            return {&g.hfreq, &g.hgain};
        default:
            return {&g.hcut, nullptr};
    }
}

}  // namespace

kestrune::effects::eq::EqSettings eq_curve_settings(const EqParams& g) {
    // The braces fill by position, so the order must follow the fields of EqSettings; two swapped
    // floats would still compile.
    return {g.lcut.value(), g.lfreq.value(), g.lgain.value(), g.mfreq.value(), g.mgain.value(),
            g.mq.value(),   g.hfreq.value(), g.hgain.value(), g.hcut.value()};
}

float eq_level_y(const PlotArea& plot, float db) {
    // 0 dB lies in the middle: +12 dB gives 0.5 - 12/48 = 0.25, a quarter of the way down. Levels
    // beyond the scale stay on the edge, as +30 dB gives -0.125, held at 0.
    return plot.top + clamp_safe(0.5f - db / kEqDisplaySpanDb, 0.0f, 1.0f) * plot.height;
}

std::array<Point, kEqHandles> eq_curve_handles(const EqParams& g, const PlotArea& plot) {
    std::array<Point, kEqHandles> out;
    for (std::size_t i = 0; i < kEqHandles; ++i) {
        const auto p = handle_params(g, i);
        out[i] = {log_freq_x(plot.left, plot.width, p.freq->value()),
                  eq_level_y(plot, p.gain ? p.gain->value() : 0.0f)};
    }
    return out;
}

bool eq_band_in_use(const EqParams& g, std::size_t i) {
    const auto p = handle_params(g, i);
    if (p.gain) return std::fabs(p.gain->value()) > kGainOffDb;
    // A cut has no gain to test, so its place in the normalized range decides: 0.0005 and 0.9995
    // count as off, 0.5 as in use.
    const float n = gestures::unmodulated_normalized(*p.freq);
    return n > kCutEndMargin && n < 1.0f - kCutEndMargin;
}

void display_draw(const EqCurve& d, const EqCurveState& s, Renderer& r, const Rect& bounds, const Rect& clip) {
    const PlotArea plot = plot_area(bounds);
    const float zero = eq_level_y(plot, 0.0f);
    const kestrune::effects::eq::EqSettings v =
        d.group ? eq_curve_settings(*d.group) : kestrune::effects::eq::EqSettings{};
    const Color c = d.colour;
    // The colour is in the key although it does not move the curve, because the fill and stroke
    // are painted into the layer with it. Whatever else the layer comes to depend on has to join
    // this key.
    const bool stale = s.cache.stale(curve_key(bounds, v.low_cut, v.low_freq, v.low_gain, v.mid_freq, v.mid_gain,
                                               v.mid_q, v.high_freq, v.high_gain, v.high_cut, c.r, c.g, c.b, c.a));
    if (stale) {
        // Must run before the layer is drawn, since the layer's callback reads s.curve.
        sample_log_columns(s.curve, plot.left, plot.width, [&](float f) {
            return d.group ? eq_level_y(plot, kestrune::effects::eq::eq_response_db(v, f, kEqDisplayRateHz)) : zero;
        });
    }
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) {
        // Nested apart from the curve because nothing in it depends on the band values or the
        // colour.
        s.backdrop.draw(lr, bounds, [&](Renderer& br) {
            panel_backdrop(br, bounds);
            draw_decade_grid(br, plot.left, plot.width, plot.top, plot.height, plot.bottom() - 8, bounds);
            for (const auto& [db, text] : {std::pair{12.0f, "+12"}, std::pair{-12.0f, "-12"}}) {
                const float y = eq_level_y(plot, db);
                fill_rect(br, {plot.left, y - 0.5f, plot.width, 1}, GRID);
                plot_label(br, text, plot.left + 4, y - 7, LabelAlign::Left, AXIS_TEXT, bounds);
            }
            fill_rect(br, {plot.left, zero - 0.5f, plot.width, 1}, RULE);
        });
        // The fill's base is the 0 dB line, so boosts fill down to it and cuts fill up to it.
        fill_curve_columns(lr, s.curve, 1.0f, zero, d.colour.with_alpha(kCurveFillAlpha));
        stroke_polyline(lr, s.curve, kCurveWidthPx, d.colour);
    });

    if (!d.group) return;
    // The handles go on top of the layer, not into it: their size follows the drag state, which
    // the curve's key does not hold.
    const auto handles = eq_curve_handles(*d.group, plot);
    for (std::size_t i = 0; i < kEqHandles; ++i) {
        draw_handle(r, handles[i], s.drag.is_active(i) ? kActiveHandleRadius : kHandleRadius,
                    eq_band_in_use(*d.group, i) ? d.colour : FAINT, false);
    }
}

void display_update(const EqCurve& d, EqCurveState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell) {
    if (!d.group) return;
    const PlotArea plot = plot_area(bounds);
    const auto handles = eq_curve_handles(*d.group, plot);
    const HandleEvent e = handle_drag_event(s.drag, event, cursor, bounds, handles);
    const auto p = handle_params(*d.group, e.index);
    const std::array<FloatParam*, 2> both{p.freq, p.gain};
    // A cut passes a span of one, which keeps its null gain pointer out of reach.
    answer_handle_event(e, std::span<FloatParam* const>(both.data(), p.gain ? 2 : 1), s.edits, shell, [&](Point at) {
        set_handle_axis(shell, s.edits, 0, *p.freq, e.moved_x(), log_freq_at(plot.left, plot.width, at.x));
        if (p.gain) {
            // The inverse of eq_level_y: a quarter down gives (0.5 - 0.25) * 48 = +12 dB. The
            // clamp holds the gain within 24 dB either way when the pointer leaves the plot.
            const float u = clamp_safe((at.y - plot.top) / plot.height, 0.0f, 1.0f);
            set_handle_axis(shell, s.edits, 1, *p.gain, e.moved_y(), (0.5f - u) * kEqDisplaySpanDb);
        }
    });
}

std::uint64_t display_look_key(const EqCurve& d, const EqCurveState& s) {
    toolkit::Hasher key;
    key.add(d.group != nullptr);
    if (d.group) {
        const kestrune::effects::eq::EqSettings v = eq_curve_settings(*d.group);
        key.all(v.low_cut, v.low_freq, v.low_gain, v.mid_freq, v.mid_gain, v.mid_q, v.high_freq, v.high_gain,
                v.high_cut);
    }
    widgets::hash_colour(key, d.colour);
    // With no group no handle is drawn, so the count is 0 and the drag state cannot change the
    // key.
    hash_active_handles(key, s.drag, d.group ? kEqHandles : 0);
    return key.value();
}

toolkit::mouse::Interaction display_interaction(const EqCurve& d, const EqCurveState& s) {
    if (!d.group) return toolkit::mouse::Interaction::None;
    return handle_drag_interaction(s.drag);
}

}  // namespace quorle::pallidor::displays
