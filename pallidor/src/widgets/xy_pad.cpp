/*
 * Lets one drag edit two parameters at once, with the wheel stepping a third. display_update turns
 * events into edits and keeps the drag's position in XyPadState; a press opens an edit per axis
 * and the release closes them. Drawing reads the parameters again instead of the drag position.
 * display_look_key and display_moving_parts divide the look between them by one shared test, and
 * the areas given by the latter repeat the geometry of draw_pad, so the two must change together.
 */
#include "pallidor/src/widgets/xy_pad.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/gestures/set_emitters.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;
using gestures::FloatParam;

namespace {

constexpr tk::Color kTravel = dp::PAD_TRAVEL.with_alpha(0.7f);
constexpr tk::Color kReadoutFill = dp::GRID.with_alpha(0.96f);
constexpr tk::Color kReadoutText = dp::TEXT;
constexpr float kReadoutHeight = 42;
constexpr float kReadoutTextSize = 11;
constexpr float kAxisTextSize = 9;
// Normalized distance below which set and shown value count as equal: on a plot 300 wide, 0.6 px.
// It gates the travel both in draw_pad and in display_moving_parts.
constexpr float kShownTolerance = 0.002f;
constexpr float kGlowRadius = 30.0f;  // the point's outer glow while the pad is not in use
constexpr float kTravelRingRadius = 5.0f;

tk::Color with_alpha(tk::Color c, float a) { return {c.r, c.g, c.b, a}; }

// A missing or non-finite shown value falls back to the set one, and an axis without a parameter
// sits at 0. The clamp keeps the point inside the plot.
float shown_or_value(std::optional<float> shown, const FloatParam* p) {
    if (shown && std::isfinite(*shown)) return std::clamp(*shown, 0.0f, 1.0f);
    return p ? gestures::unmodulated_normalized(*p) : 0.0f;
}

// A Set of the drag value unless the parameter already holds it (after its step).
void follow(dp::GestureShell& shell, FloatParam* p, float v) {
    if (p) gestures::set_float_if_changed(shell, *p, v);
}

// The edits opened by a press are closed here, so anything else a press opens must end here too.
void end_drag(XyPadState& s, dp::GestureShell& shell) {
    s.dragging = false;
    s.x_edit.end(shell);
    s.y_edit.end(shell);
    shell.capture_event();
    shell.request_redraw();
}

// `v` is normalized; the parameter makes the text. Without a parameter only the label and the
// spacing remain.
std::string readout_line(const std::string& label, const FloatParam* p, float v) {
    return label + "  " + (p ? p->text_of(v, true) : std::string());
}

}  // namespace

// Declared ahead because display_draw calls it before its definition.
void draw_pad(const XyPad& d, const XyPadState& s, tk::Renderer& r, const tk::Rect& b, const tk::Rect& clip);

// The inset is taken from all four sides. The minimum of 1 keeps the divisions by width and height
// valid on a tiny pad.
tk::Rect xy_pad_plot(const tk::Rect& b) {
    return {b.x + kXyPadInset, b.y + kXyPadInset, std::max(b.width - 2 * kXyPadInset, 1.0f),
            std::max(b.height - 2 * kXyPadInset, 1.0f)};
}

// Screen y grows downward, so y is flipped: with the plot's top at 10 and a height of 200, a
// pointer at 60 gives 1 - 50 / 200 = 0.75. Points outside the plot land on its edge.
tk::Point xy_pad_map(const tk::Rect& bounds, tk::Point c) {
    const tk::Rect p = xy_pad_plot(bounds);
    return {std::clamp((c.x - p.x) / p.width, 0.0f, 1.0f), std::clamp(1.0f - (c.y - p.y) / p.height, 0.0f, 1.0f)};
}

// Prefers the upper right of the point. On a pad from 0 to 300, a box 100 wide at point x 250
// would end at 368, past 296, so it flips to 250 - 18 - 100 = 132. A point at y 40 would put the
// box at -14, so it goes below, to 56.
tk::Point xy_pad_readout_origin(const tk::Rect& b, tk::Point p, float bw) {
    float x = p.x + 18;
    if (b.x + b.width - 4 < x + bw) x = p.x - 18 - bw;
    x = std::max(x, b.x + 4);
    float y = p.y - 54;
    if (y < b.y + 4) y = p.y + 16;
    return {x, y};
}

void display_update(const XyPad& d, XyPadState& s, const tk::Event& event, const tk::Rect& bounds, tk::Cursor cursor,
                    dp::GestureShell& shell) {
    // Worked out for every event, since the press and wheel branches below rely on it as well as
    // the hover. A pointer taken elsewhere counts as not over the pad.
    const bool over = !d.pointer_taken && cursor.is_over(bounds);
    if (over != s.hovered) {
        s.hovered = over;
        shell.request_redraw();
    }
    if (const auto* m = std::get_if<tk::keyboard::ModifiersChanged>(&event)) {
        s.modifiers = m->modifiers;
        return;
    }
    if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
        // A second left press during a drag is ignored, so the open edits are not begun twice.
        if (p->button != tk::mouse::Button::Left || !over || s.dragging) return;
        const tk::mouse::Click click =
            tk::mouse::Click::make(cursor.position, tk::mouse::Button::Left, s.last_click ? &*s.last_click : nullptr);
        s.last_click = click;
        // The second press resets both axes and starts no drag, so the release after it finds
        // nothing to end.
        if (click.kind == tk::mouse::Click::Kind::Double) {
            if (d.x_param) gestures::reset_float_to_default(shell, *d.x_param);
            if (d.y_param) gestures::reset_float_to_default(shell, *d.y_param);
        } else {
            if (d.x_param) s.x_edit.begin(shell, gestures::ref_of(*d.x_param));
            if (d.y_param) s.y_edit.begin(shell, gestures::ref_of(*d.y_param));
            // A press with Shift keeps the point where it is and sends no Set; the drag then moves
            // it relative to the unmodulated values.
            if (s.modifiers.shift()) {
                s.drag_x = d.x_param ? gestures::unmodulated_normalized(*d.x_param) : 0.0f;
                s.drag_y = d.y_param ? gestures::unmodulated_normalized(*d.y_param) : 0.0f;
            } else {
                const tk::Point v = xy_pad_map(bounds, cursor.position);
                s.drag_x = v.x;
                s.drag_y = v.y;
                follow(shell, d.x_param, s.drag_x);
                follow(shell, d.y_param, s.drag_y);
            }
            s.dragging = true;
            // Fine movement is measured from here.
            s.last = cursor.position;
        }
        shell.capture_event();
        shell.request_redraw();
        return;
    }
    if (const auto* mv = std::get_if<tk::mouse::CursorMoved>(&event)) {
        if (!s.dragging) return;
        const tk::Rect plot = xy_pad_plot(bounds);
        if (s.modifiers.shift()) {
            // On a plot 200 wide, 20 px to the right add 0.1 times kXyPadFineFactor. y is
            // subtracted because moving up raises the value.
            s.drag_x += (mv->position.x - s.last.x) / plot.width * kXyPadFineFactor;
            s.drag_y -= (mv->position.y - s.last.y) / plot.height * kXyPadFineFactor;
        } else {
            // Coarse mode keeps no offset: the first movement after Shift is let go puts the point
            // at the pointer.
            const tk::Point v = xy_pad_map(bounds, mv->position);
            s.drag_x = v.x;
            s.drag_y = v.y;
        }
        // Needed for the fine branch, whose sum can leave the range; xy_pad_map has already
        // clamped the coarse values.
        s.drag_x = std::clamp(s.drag_x, 0.0f, 1.0f);
        s.drag_y = std::clamp(s.drag_y, 0.0f, 1.0f);
        // Updated in both modes, so pressing Shift in mid-drag measures from the latest position
        // and causes no leap.
        s.last = mv->position;
        follow(shell, d.x_param, s.drag_x);
        follow(shell, d.y_param, s.drag_y);
        shell.capture_event();
        shell.request_redraw();
        return;
    }
    if (const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event)) {
        // Wherever the release happens (the window also sends one when it loses the pointer).
        if (r->button == tk::mouse::Button::Left && s.dragging) end_drag(s, shell);
        return;
    }
    if (const auto* w = std::get_if<tk::mouse::WheelScrolled>(&event)) {
        // The wheel rests during a drag, which keeps its edit from falling inside the two that are
        // open.
        if (!over || s.dragging || !d.wheel_param) return;
        // Pixel deltas are brought to lines first, so both kinds of wheel share one step size.
        const float lines =
            w->delta.unit == tk::mouse::ScrollDelta::Unit::Lines ? w->delta.y : w->delta.y / kXyPadWheelPixelsPerLine;
        const float v =
            std::clamp(gestures::unmodulated_normalized(*d.wheel_param) + lines * kXyPadWheelStep, 0.0f, 1.0f);
        const auto ref = gestures::ref_of(*d.wheel_param);
        // Each wheel event is an edit of its own. At an end of the range the clamped value stays
        // the same, yet Begin and End still go out and the event is captured.
        gestures::emit_begin(shell, ref);
        gestures::set_float_if_changed(shell, *d.wheel_param, v);
        gestures::emit_end(shell, ref);
        shell.capture_event();
    }
}

tk::mouse::Interaction display_interaction(const XyPad&, const XyPadState& s) {
    // Tested before hover, because a drag goes on when the pointer leaves the pad.
    if (s.dragging) return tk::mouse::Interaction::Grabbing;
    if (s.hovered) return tk::mouse::Interaction::Crosshair;
    return tk::mouse::Interaction::None;
}

namespace {

// Whether the point's drawing is reported apart from the still pad (display_moving_parts): not
// while the pointer is over the pad, where the readout follows the point.
bool point_moves_apart(const XyPadState& s) { return !s.hovered && !s.dragging; }

}  // namespace

std::uint64_t display_look_key(const XyPad& d, const XyPadState& s) {
    tk::Hasher h;
    // The axis texts are fixed per parameter.
    h.all(std::uint64_t(reinterpret_cast<std::uintptr_t>(d.x_param)),
          std::uint64_t(reinterpret_cast<std::uintptr_t>(d.y_param)));
    // While the point is reported apart, its values stay out of the key, so its movement does not
    // mark the whole pad as changed. In use they must go in, as no moving parts are reported then.
    if (!point_moves_apart(s))
        h.all(d.x_param ? gestures::unmodulated_normalized(*d.x_param) : 0.0f,
              d.y_param ? gestures::unmodulated_normalized(*d.y_param) : 0.0f, shown_or_value(d.x_shown, d.x_param),
              shown_or_value(d.y_shown, d.y_param));
    // The two flags also change the key at the moment the point passes from one way of reporting
    // to the other.
    h.all(s.dragging, s.hovered, std::string_view(d.x_label), std::string_view(d.y_label));
    hash_colour(h, d.colour);
    return h.value();
}

std::optional<dp::MovingParts> display_moving_parts(const XyPad& d, const XyPadState& s, const tk::Rect& b) {
    // In use, display_look_key covers the point, and the larger glow of a drag would not fit the
    // areas below.
    if (!point_moves_apart(s)) return std::nullopt;
    // The areas draw_pad draws the point in, each keyed by its place: the glow (which holds the
    // dot), the two lines to the left and bottom edges, and the travel from the set value.
    const tk::Rect plot = xy_pad_plot(b);
    const float L = plot.x, T = plot.y, w = plot.width, h = plot.height;
    const float xv = d.x_param ? gestures::unmodulated_normalized(*d.x_param) : 0.0f;
    const float yv = d.y_param ? gestures::unmodulated_normalized(*d.y_param) : 0.0f;
    const float sx = shown_or_value(d.x_shown, d.x_param);
    const float sy = shown_or_value(d.y_shown, d.y_param);
    const tk::Point P{L + w * sx, T + (1 - sy) * h};
    dp::MovingParts parts;
    // Constant keys are enough for the glow and the lines: at rest their place and size follow the
    // point, and their colour is in the look key.
    parts.add({P.x - kGlowRadius, P.y - kGlowRadius, 2 * kGlowRadius, 2 * kGlowRadius}, 0);
    parts.add({L, P.y - 0.5f, P.x - L, 1}, 1);
    parts.add({P.x - 0.5f, P.y, 1, T + h - P.y}, 2);
    if (std::abs(sx - xv) > kShownTolerance || std::abs(sy - yv) > kShownTolerance) {
        const tk::Point Q{L + w * xv, T + (1 - yv) * h};
        // Covers the ring around the set value: radius 5 plus half its 1.5 stroke is 5.75, within
        // 7.
        const float reach = kTravelRingRadius + 2;
        tk::Hasher key;
        // The box alone is not enough: ends at (10, 10) and (50, 50) span the same box when
        // swapped, but the ring then sits at the other corner.
        key.all(Q.x, Q.y, P.x, P.y);
        parts.add({std::min(P.x, Q.x) - reach, std::min(P.y, Q.y) - reach, std::abs(P.x - Q.x) + 2 * reach,
                   std::abs(P.y - Q.y) + 2 * reach},
                  key.value());
    }
    return parts;
}

void display_draw(const XyPad& d, const XyPadState& s, tk::Renderer& r, const tk::Rect& b, const tk::Rect& outer) {
    // Everything stays inside the pad: the glow around a point near an edge would reach past it.
    const tk::Rect clip = b.intersection(outer);
    r.with_layer(clip, [&] { draw_pad(d, s, r, b, clip); });
}

void draw_pad(const XyPad& d, const XyPadState& s, tk::Renderer& r, const tk::Rect& b, const tk::Rect& clip) {
    const tk::Rect plot = xy_pad_plot(b);
    const float L = plot.x, T = plot.y, w = plot.width, h = plot.height;
    dp::panel_backdrop(r, b);
    for (const float k : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // The middle line of each direction stands out from the other four.
        const tk::Color c = k == 0.5f ? dp::RULE : dp::GRID;
        dp::fill_rect(r, {L + k * w - 0.5f, T, 1, h}, c);
        dp::fill_rect(r, {L, T + k * h - 0.5f, w, 1}, c);
    }
    const float xv = d.x_param ? gestures::unmodulated_normalized(*d.x_param) : 0.0f;
    const float yv = d.y_param ? gestures::unmodulated_normalized(*d.y_param) : 0.0f;
    const float sx = shown_or_value(d.x_shown, d.x_param);
    const float sy = shown_or_value(d.y_shown, d.y_param);
    // The point marks the shown values; Q below marks the set ones.
    const tk::Point P{L + w * sx, T + (1 - sy) * h};
    const tk::Color a = d.colour;

    // The resting radius must stay kGlowRadius, which display_moving_parts reports. The 39 occurs
    // only in a drag, when the whole pad is keyed instead.
    dp::fill_circle(r, P, s.dragging ? 39.0f : kGlowRadius, with_alpha(a, 0.05f));
    dp::fill_circle(r, P, s.dragging ? 26.0f : 20.0f, with_alpha(a, 0.08f));
    dp::fill_rect(r, {L, P.y - 0.5f, P.x - L, 1}, with_alpha(a, 0.45f));
    dp::fill_rect(r, {P.x - 0.5f, P.y, 1, T + h - P.y}, with_alpha(a, 0.45f));
    // The same condition as in display_moving_parts; if they differed, a travel could be drawn
    // without its area being reported. It is painted before the dot, which covers the line's end.
    if (std::abs(sx - xv) > kShownTolerance || std::abs(sy - yv) > kShownTolerance) {
        const tk::Point Q{L + w * xv, T + (1 - yv) * h};
        dp::stroke_line(r, Q, P, 1.5f, kTravel);
        dp::stroke_circle(r, Q, kTravelRingRadius, 0, 48, 1.5f, dp::CAPTION);
    }
    if (s.hovered || s.dragging) dp::stroke_circle(r, P, 13.5f, 0, 48, 1.5f, with_alpha(a, s.dragging ? 0.85f : 0.5f));
    dp::fill_circle(r, P, s.dragging ? 7.5f : 6.0f, a);

    const tk::Font axis_font = tk::Font::mono();
    // The ends of the axis are labelled with the parameter's own texts for 0 and 1; an axis
    // without a parameter gets none.
    if (d.x_param) {
        dp::draw_label(r, d.x_param->text_of(0.0f, true), axis_font, kAxisTextSize, L, b.y + b.height - 8,
                       dp::LabelAlign::Left, dp::AXIS_TEXT, clip);
        dp::draw_label(r, d.x_param->text_of(1.0f, true), axis_font, kAxisTextSize, L + w, b.y + b.height - 8,
                       dp::LabelAlign::Right, dp::AXIS_TEXT, clip);
    }
    if (d.y_param) {
        // The text for 1 goes at the top, matching the flipped y.
        dp::draw_label(r, d.y_param->text_of(1.0f, true), axis_font, kAxisTextSize, b.x + 4, T + 6,
                       dp::LabelAlign::Left, dp::AXIS_TEXT, clip);
        dp::draw_label(r, d.y_param->text_of(0.0f, true), axis_font, kAxisTextSize, b.x + 4, T + h - 6,
                       dp::LabelAlign::Left, dp::AXIS_TEXT, clip);
    }
    if (!(s.hovered || s.dragging)) return;
    // The readout gives the set values, while its box follows the shown point.
    const std::string line_x = readout_line(d.x_label, d.x_param, xv);
    const std::string line_y = readout_line(d.y_label, d.y_param, yv);
    // The wider line decides the width; the 16 is the 8 of padding on each side that the text
    // start below uses.
    const float bw =
        std::max(dp::text_width_estimate(line_x, kReadoutTextSize), dp::text_width_estimate(line_y, kReadoutTextSize)) +
        16;
    const tk::Point o = xy_pad_readout_origin(b, P, bw);
    dp::fill_rounded_rect(r, {o.x, o.y, bw, kReadoutHeight}, 6, kReadoutFill);
    const tk::Font readout_font = tk::Font::mono(tk::Weight::Medium);
    // The line centres at 13 and 29 leave 13 above and below in the height of 42.
    dp::draw_label(r, line_x, readout_font, kReadoutTextSize, o.x + 8, o.y + 13, dp::LabelAlign::Left, kReadoutText,
                   clip);
    dp::draw_label(r, line_y, readout_font, kReadoutTextSize, o.x + 8, o.y + 29, dp::LabelAlign::Left, kReadoutText,
                   clip);
}

}  // namespace quorle::pallidor::widgets
