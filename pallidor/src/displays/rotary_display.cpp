#include "pallidor/src/displays/rotary_display.hpp"

#include <cmath>

#include "kestrune/src/effects/clamp.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;

namespace {

constexpr float kMinDistanceM = 0.4f;
constexpr float kMaxDistanceM = 2.0f;
constexpr float kMaxSpreadDeg = 180.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kMinExtentM = 0.15f;
constexpr float kMarginM = 0.12f;
constexpr float kBehindM = 0.38f;    // the view reaches this far behind the rotor centre
constexpr float kBackRuleM = 0.26f;  // the cabinet's back, behind the rotor centre
constexpr float kHornRadiusM = 0.15f;
constexpr float kDrumRadiusM = 0.05f;
constexpr float kPointerTipRadiusPx = 3.0f;
constexpr float kListenerRadiusPx = 5.0f;
constexpr float kPictureListenerRadiusPx = 4.0f;
constexpr float kListenerRingRadiusPx = 9.0f;
constexpr float kListenerRingAlpha = 0.6f;
constexpr float kSightLineAlpha = 0.25f;
constexpr float kKeyStepsPerTurn = 65536.0f;

float held_distance(float distance) { return clamp_safe(distance, kMinDistanceM, kMaxDistanceM); }
float half_spread_rad(float spread) { return clamp_safe(spread, 0.0f, kMaxSpreadDeg) * kDegToRad / 2.0f; }

RotaryFrame frame_of(const RotaryDisplay& d, const RotaryDisplayState& s, const Rect& bounds) {
    return s.frozen ? *s.frozen : rotary_frame(bounds, d.distance, d.spread);
}

void draw_rotor_pointer(Renderer& r, const RotaryFrame& f, float phase, float radius_m, float width, Color colour) {
    if (!std::isfinite(phase)) return;
    const float a = kTwoPi * (phase - std::floor(phase));
    const Point tip{f.ox + radius_m * f.k * std::cos(a), f.oy + radius_m * f.k * std::sin(a)};
    stroke_line(r, {f.ox, f.oy}, tip, width, colour);
    fill_circle(r, tip, kPointerTipRadiusPx, colour);
}

}  // namespace

std::optional<std::array<float, 2>> rotary_rotor_phases(const kestrune::osc_buffer::DataChannel* channel) {
    if (!channel || channel->size() < 2) return std::nullopt;
    return std::array<float, 2>{kestrune::osc_buffer::read_channel_value(*channel, kRotaryChannelHorn),
                                kestrune::osc_buffer::read_channel_value(*channel, kRotaryChannelDrum)};
}

std::optional<std::array<float, 2>> shown_rotors(const RotaryDisplay& d) {
    return d.rotor_channel ? rotary_rotor_phases(d.rotor_channel) : d.rotors;
}

RotaryFrame rotary_frame(const Rect& bounds, float distance, float spread) {
    const float d = held_distance(distance);
    const float theta = half_spread_rad(spread);
    const PlotArea a = plot_area(bounds);
    const float ex = std::max(d, kMinExtentM) + kMarginM;
    const float ey = std::max(d * std::sin(theta), kMinExtentM) + kMarginM;
    const float k = std::min(a.width / (ex + kBehindM), a.height / (2 * ey));
    return {a.left + a.width / 2 - k * (ex - kBehindM) / 2, a.top + a.height / 2, k, ey};
}

std::array<Point, 2> rotary_listeners(const RotaryFrame& f, float distance, float spread) {
    const float d = held_distance(distance);
    const float theta = half_spread_rad(spread);
    const float mx = f.ox + f.k * d * std::cos(theta);
    const float dy = f.k * d * std::sin(theta);
    return {Point{mx, f.oy + dy}, Point{mx, f.oy - dy}};
}

RotaryListenerPlace rotary_listener_at(const RotaryFrame& f, Point p) {
    const float dx = (p.x - f.ox) / f.k;
    const float dy = (p.y - f.oy) / f.k;
    return {std::hypot(dx, dy), clamp_safe(2.0f * std::atan2(std::fabs(dy), dx) * kRadToDeg, 0.0f, kMaxSpreadDeg)};
}

void display_draw(const RotaryDisplay& d, const RotaryDisplayState& s, Renderer& r, const Rect& bounds, const Rect&) {
    const RotaryFrame f = frame_of(d, s, bounds);
    const Point centre{f.ox, f.oy};
    const Color c = d.colour;
    const std::array<Point, 2> listeners = rotary_listeners(f, d.distance, d.spread);
    // The layer holds everything but the pointers and the centre dot, in the order drawn: a
    // rotor tick then paints the layer under the horn's square and draws only the pointers.
    const bool stale =
        s.cache.stale(curve_key(bounds, f.ox, f.oy, f.k, f.ey, c.r, c.g, c.b, c.a, d.distance, d.spread,
                                int(d.params.has_value()), int(s.drag.is_active(0)), int(s.drag.is_active(1))));
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) {
        panel_backdrop(lr, bounds);
        fill_rect(lr, {f.ox - kBackRuleM * f.k - 0.5f, f.oy - f.ey * f.k, 1, 2 * f.ey * f.k}, FAINT);
        stroke_circle(lr, centre, kHornRadiusM * f.k, 0, 48, 1.5f, c.with_alpha(0.8f));
        stroke_circle(lr, centre, kDrumRadiusM * f.k, 0, 48, 1.5f, c.with_alpha(0.5f));
        const Color sight = c.with_alpha(kSightLineAlpha);
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            stroke_line(lr, centre, listeners[i], 1.0f, sight);
            if (d.params) {
                if (s.drag.is_active(i)) {
                    stroke_arc(lr, listeners[i], kListenerRingRadiusPx, 0.0f, kTwoPi, kHandleRingWidthPx,
                               c.with_alpha(kListenerRingAlpha));
                }
                fill_circle(lr, listeners[i], kListenerRadiusPx, c);
            } else {
                fill_circle(lr, listeners[i], kPictureListenerRadiusPx, CAPTION);
            }
        }
    });

    if (const auto rotors = shown_rotors(d)) {
        draw_rotor_pointer(r, f, (*rotors)[0], kHornRadiusM, 2.5f, c.with_alpha(1.0f));
        draw_rotor_pointer(r, f, (*rotors)[1], kDrumRadiusM, 2.0f, c.with_alpha(0.7f));
    }
    fill_circle(r, centre, 2.0f, c);
}

void display_update(const RotaryDisplay& d, RotaryDisplayState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell) {
    if (!d.params || !d.params->distance || !d.params->spread) return;
    const RotaryFrame f = frame_of(d, s, bounds);
    const std::array<Point, 2> listeners = rotary_listeners(f, d.distance, d.spread);
    const HandleEvent e = handle_drag_event(s.drag, event, cursor, bounds, listeners);
    if (e.is(HandleEvent::Kind::Press)) s.frozen = f;
    if (e.is(HandleEvent::Kind::Release)) s.frozen.reset();
    const std::array<FloatParam*, 2> both{d.params->distance, d.params->spread};
    answer_handle_event(e, both, s.edits, shell, [&](Point at) {
        // Both values follow the point's place around the centre: any travel moves both.
        const RotaryListenerPlace place = rotary_listener_at(f, at);
        set_handle_axis(shell, s.edits, 0, *d.params->distance, e.moved(), place.distance);
        set_handle_axis(shell, s.edits, 1, *d.params->spread, e.moved(), place.spread);
    });
}

std::uint64_t display_look_key(const RotaryDisplay& d, const RotaryDisplayState& s) {
    toolkit::Hasher key;
    key.all(d.distance, d.spread, d.params.has_value(), s.frozen.has_value());
    if (s.frozen) key.all(s.frozen->ox, s.frozen->oy, s.frozen->k, s.frozen->ey);
    widgets::hash_colour(key, d.colour);
    hash_active_handles(key, s.drag, d.params ? 2 : 0);
    return key.value();
}

std::optional<MovingPart> display_moving_part(const RotaryDisplay& d, const RotaryDisplayState& s, const Rect& bounds) {
    const RotaryFrame f = frame_of(d, s, bounds);
    // The horn's circle with its tip dot and the line's antialiasing: both pointers and the
    // centre dot stay inside it.
    const float reach = kHornRadiusM * f.k + kPointerTipRadiusPx + 2.0f;
    toolkit::Hasher key;
    // Everything else drawn in the area (circles, sight lines, listeners) is in the look key.
    key.add(display_look_key(d, s));
    // The pointers as drawn, to a 2^16th of a turn (well under a hundredth of a pixel at the
    // tip): a whole turn more or less is the same picture.
    if (const auto rotors = shown_rotors(d)) {
        for (const float phase : *rotors)
            key.add(std::isfinite(phase)
                        ? int(std::lround((phase - std::floor(phase)) * kKeyStepsPerTurn)) % int(kKeyStepsPerTurn)
                        : -1);
    } else {
        key.add(-2);
    }
    return MovingPart{Rect{f.ox - reach, f.oy - reach, 2 * reach, 2 * reach}.intersection(bounds), key.value()};
}

toolkit::mouse::Interaction display_interaction(const RotaryDisplay& d, const RotaryDisplayState& s) {
    if (!d.params) return toolkit::mouse::Interaction::None;
    return handle_drag_interaction(s.drag);
}

}  // namespace quorle::pallidor::displays
