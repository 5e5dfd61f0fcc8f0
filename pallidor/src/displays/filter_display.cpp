/*
 * Draws a filter's magnitude response with one handle at the cutoff, and turns drags of it into
 * cutoff and resonance changes. The curve and the handle's place are computed together and kept in
 * the widget state until the shown values, bounds or colour change. The picture follows the values
 * in the display struct, while a drag starts from the parameters' unmodulated values. The press
 * must therefore be handled first, as it stores the start that later moves are measured from.
 */
#include "pallidor/src/displays/filter_display.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/filter/svf_response.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;

namespace {

constexpr float kTopDb = 12.0f;
constexpr float kSpanDb = 60.0f;  // +12 dB at the top down to -48 dB at the bottom
constexpr float kZeroDbFraction = kTopDb / kSpanDb;
// 20 * log10(1e-9) is -180 dB, far below the plot; the floor keeps the logarithm finite for a
// magnitude of zero.
constexpr float kMagnitudeFloor = 1e-9f;
constexpr float kHandleRadius = 5.0f;
constexpr float kActiveHandleRadius = 6.5f;

// At the cutoff, on the curve (a cutoff below 20 Hz is drawn at 20 Hz).
Point unclamped_handle(const FilterDisplay& d, const PlotArea& plot) {
    // The height may lie outside the plot, for instance at a resonant peak above +12 dB, so users
    // of this point clamp it.
    return {log_freq_x(plot.left, plot.width, d.cutoff),
            filter_level_y(plot, filter_display_magnitude(d, std::max(d.cutoff, kAxisMinHz)))};
}

// Whether the curve and the still layer must be made anew; when so, the curve is.
bool refresh_curve(const FilterDisplay& d, const FilterDisplayState& s, const Rect& bounds, const PlotArea& plot) {
    const Color c = d.colour;
    // The curve and the handle depend on the same values, so one key serves both. Returning true
    // also tells the caller to repaint the layer.
    if (!s.cache.stale(curve_key(bounds, d.cutoff, d.resonance, d.mode, c.r, c.g, c.b, c.a))) return false;
    sample_log_columns(s.curve, plot.left, plot.width, [&](float f) {
        // filter_level_y is unbounded, so each point is held to the plot here; otherwise a steep
        // slope would be drawn past its edges.
        return std::clamp(filter_level_y(plot, filter_display_magnitude(d, f)), plot.top, plot.bottom());
    });
    s.handle = unclamped_handle(d, plot);
    return true;
}

}  // namespace

float filter_display_magnitude(const FilterDisplay& d, float freq_hz) {
    const std::uint8_t mode = d.mode <= 3 ? d.mode : 0;
    return kestrune::effects::filter::svf_magnitude(mode, std::max(d.cutoff, kAxisMinHz), d.resonance, freq_hz,
                                                    kFilterDisplayRateHz);
}

float filter_level_y(const PlotArea& plot, float magnitude) {
    // Written as a greater-than test so that a NaN magnitude also takes the floor.
    const float db = 20.0f * std::log10(magnitude > kMagnitudeFloor ? magnitude : kMagnitudeFloor);
    // A magnitude of 1 is 0 dB and lands 12/60 = 0.2 of the height down, on the backdrop's line; a
    // magnitude of 10 is 20 dB and lands above the top.
    return plot.top + plot.height * (kTopDb - db) / kSpanDb;
}

Point filter_handle(const FilterDisplay& d, const PlotArea& plot) {
    // Works from the display's values, not from s.handle, so hit testing does not depend on an
    // earlier draw.
    return clamp_to_rect(unclamped_handle(d, plot), plot.rect());
}

void display_draw(const FilterDisplay& d, const FilterDisplayState& s, Renderer& r, const Rect& bounds, const Rect&) {
    const PlotArea plot = plot_area(bounds);
    // Has to come first: the layer's callback reads s.curve and the handle below reads s.handle,
    // both refreshed here.
    const bool stale = refresh_curve(d, s, bounds, plot);
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) {
        s.backdrop.draw(lr, bounds, [&](Renderer& br) {
            panel_backdrop(br, bounds);
            fill_rect(br, {plot.left, plot.top + kZeroDbFraction * plot.height - 0.5f, plot.width, 1}, GRID);
        });
        const float xc = log_freq_x(plot.left, plot.width, d.cutoff);
        // The cutoff line moves with the cutoff, so it belongs to this layer and not to the
        // backdrop.
        fill_rect(lr, {xc - 0.5f, plot.top, 1, plot.height}, RULE);
        fill_curve_columns(lr, s.curve, 1.0f, plot.bottom(), d.colour.with_alpha(kCurveFillAlpha));
        stroke_polyline(lr, s.curve, kCurveWidthPx, d.colour);
    });

    if (d.cutoff_param) {
        const bool active = s.drag.is_active(0);
        draw_handle(r, clamp_to_rect(s.handle, plot.rect()), active ? kActiveHandleRadius : kHandleRadius, d.colour,
                    active);
    }
}

void display_update(const FilterDisplay& d, FilterDisplayState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell) {
    // A drag writes both parameters, so both are needed here, whereas drawing the handle asks only
    // for the cutoff.
    if (!d.cutoff_param || !d.resonance_param) return;
    const PlotArea plot = plot_area(bounds);
    const Point handle[] = {filter_handle(d, plot)};
    const HandleEvent e = handle_drag_event(s.drag, event, cursor, bounds, handle);
    if (e.is(HandleEvent::Kind::Press)) {
        // The handle shows the modulated cutoff; the drag moves the cutoff the host set.
        const float cutoff = gestures::unmodulated_plain(*d.cutoff_param);
        // Must follow handle_drag_event, which opens the drag; start_drag_from does nothing
        // without one. If modulation shows a set cutoff of 1 kHz at 2 kHz, the drag still counts
        // from 1 kHz, so the set value does not jump.
        start_drag_from(s.drag, {log_freq_x(plot.left, plot.width, cutoff), e.position.y});
        s.start_resonance = gestures::unmodulated_normalized(*d.resonance_param);
    }
    const std::array<FloatParam*, 2> both{d.cutoff_param, d.resonance_param};
    answer_handle_event(e, both, s.edits, shell, [&](Point at) {
        set_handle_axis(shell, s.edits, 0, *d.cutoff_param, e.moved_x(), log_freq_at(plot.left, plot.width, at.x));
        // Upward travel is negative: from 0.2, a travel of -80 px gives 0.2 + 80/160 = 0.7. The
        // whole travel is applied to the start value, so after overshooting an end the pointer
        // must come back by the overshoot before the value moves again.
        const float n = clamp_safe(s.start_resonance - e.travel.y / kFilterResonanceSweepPx, 0.0f, 1.0f);
        set_handle_normalized(shell, *d.resonance_param, n);
    });
}

std::uint64_t display_look_key(const FilterDisplay& d, const FilterDisplayState& s) {
    toolkit::Hasher key;
    key.all(d.cutoff, d.resonance, std::uint64_t(d.mode), d.cutoff_param != nullptr);
    widgets::hash_colour(key, d.colour);
    hash_active_handles(key, s.drag, d.cutoff_param ? 1 : 0);
    return key.value();
}

toolkit::mouse::Interaction display_interaction(const FilterDisplay& d, const FilterDisplayState& s) {
    if (!d.cutoff_param) return toolkit::mouse::Interaction::None;
    return handle_drag_interaction(s.drag);
}

}  // namespace quorle::pallidor::displays
