// How a knob draws itself: the dial (scale track, value arc, bezel, face, pointer) from the
// cache in its state, rebuilt only when one of its keys or its size changes; the modulation
// overlay (range arc or dot, live dot, outline) and the text line anew on every draw.
#include <algorithm>
#include <cmath>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "toolkit/canvas/frame.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;
namespace cv = quorle::toolkit::canvas;

namespace {

constexpr float kScaleStart = 3.926991f;  // 225 degrees clockwise from 12 o'clock
constexpr float kScaleSweep = 4.712389f;  // 270 degrees
constexpr float kScaleInset = 3.0f;       // the scale's radius is R - 3
constexpr float kFaceInset = 8.5f;        // the face's radius is R - 8.5
constexpr float kTextGap = 3.0f;
constexpr float kTextLine = 15.0f;
constexpr float kHighlightLift = 0.08f;
const tk::Color kBezel = dp::INSET;

// Maps a normalized value to the scale: 0 lies at 225 degrees (lower left), 0.5 at 360 (the top)
// and 1 at 495, which is 135 (lower right). Values outside 0 to 1 would run into the gap at the
// bottom, so callers clamp first.
float angle_at(float u) { return kScaleStart + kScaleSweep * u; }
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// A point on a circle at an angle clockwise from 12 o'clock.
tk::Point on_circle(tk::Point c, float radius, float angle) {
    // Screen y grows downwards, so the cosine is subtracted: angle 0 gives the point straight
    // above the centre, and 225 degrees moves 0.707 of the radius left and down.
    return {c.x + std::sin(angle) * radius, c.y - std::cos(angle) * radius};
}

cv::Stroke round_stroke(cv::Style style, float width) {
    cv::Stroke s;
    s.style = std::move(style);
    s.width = width;
    s.cap = cv::LineCap::Round;
    s.join = cv::LineJoin::Round;
    return s;
}

cv::Path circle_path(tk::Point c, float radius) { return cv::Path().circle(c, radius); }

// The dial in frame coordinates (centre at (R, R)).
void record_dial(cv::Frame& f, float d, const DialKeys& keys) {
    // Layers are painted from back to front, so their order matters. For a diameter of 36 the
    // scale has radius 15, the bezel 11 and the face 9.5, which leaves the modulation ring at 12
    // between scale and bezel.
    const float R = d / 2;
    const tk::Point c{R, R};
    const float rb = R - kFaceInset;
    f.stroke(dp::arc_path(c, R - kScaleInset, angle_at(0), angle_at(1)).path, round_stroke(dp::RULE, 3));
    // A bipolar dial fills from the middle of the scale, so 0.5 shows no arc.
    const float s = keys.bipolar ? 0.5f : 0.0f;
    // Below this difference the arc is skipped, because the round caps would still paint a dot 3
    // px wide.
    if (std::abs(keys.value - s) > 0.001f)
        f.stroke(dp::arc_path(c, R - kScaleInset, angle_at(s), angle_at(keys.value)).path,
                 round_stroke(keys.disabled ? dp::FAINT : keys.accent, 3));
    f.fill(circle_path(c, rb + 1.5f), {kBezel});
    cv::Gradient shade({c.x, c.y - rb - 1.5f}, {c.x, c.y + rb + 1.5f});
    shade.add_stop(0.0f, {0, 0, 0, 0.55f}).add_stop(0.3f, {0, 0, 0, 0});
    f.fill(circle_path(c, rb + 1.5f), {shade});
    // A shadow 1 px lower than the face, which covers all but its bottom edge. Leaving it out
    // during a drag makes the face look pressed in.
    if (!keys.dragging) f.fill(circle_path({c.x, c.y + 1}, rb), {tk::Color{0, 0, 0, 0.45f}});
    const float t = keys.highlighted ? kHighlightLift : 0.0f;
    cv::Gradient face({c.x, c.y - rb}, {c.x, c.y + rb});
    face.add_stop(0.0f, tk::lerp(kFaceTop, tk::kWhite, t)).add_stop(1.0f, tk::lerp(kFaceBottom, tk::kWhite, t));
    f.fill(circle_path(c, rb), {face});
    cv::Gradient edge({c.x, c.y - rb}, {c.x, c.y + rb});
    edge.add_stop(0.0f, {1, 1, 1, 0.07f}).add_stop(0.5f, {1, 1, 1, 0}).add_stop(1.0f, {0, 0, 0, 0.28f});
    cv::Stroke edge_stroke;
    edge_stroke.style = edge;
    edge_stroke.width = 1;
    // The 1 px stroke is centred half a pixel inside the face, so it ends exactly at the face's
    // rim.
    f.stroke(circle_path(c, rb - 0.5f), edge_stroke);
    const tk::Color pointer = keys.disabled ? dp::AXIS_TEXT : keys.dragging ? keys.accent : dp::TEXT;
    f.stroke(cv::Path().move_to(c).line_to(on_circle(c, 0.7f * rb, angle_at(keys.value))), round_stroke(pointer, 2));
}

// The frame covers the dial's square, so the centre is (R, R) as in record_dial. knob_draw calls
// this after the cached dial, which puts the overlay on top.
void draw_modulation(const Knob& k, const KnobState& s, tk::Renderer& r, const tk::Rect& dial) {
    const float R = k.diameter / 2;
    const tk::Point c{R, R};
    cv::Frame f(r, dial);
    // In assign mode hovering anywhere on the knob thickens the ring, otherwise only hovering or
    // dragging the ring itself does.
    const bool emphasised = s.ring_drag.has_value() || s.ring_hovered || (k.assign && s.hovered);
    if (k.ring_colors) {
        // A single colour is used as it is; any other count falls back to the neutral caption
        // colour.
        const tk::Color colour = k.ring_colors->size() == 1 ? k.ring_colors->front() : dp::CAPTION;
        const float width = emphasised && (k.ring_amount || k.assign) ? 3.0f : 2.0f;
        // The two ends can come in either order, so they are sorted before the arc is drawn.
        const float lo = std::min(k.depth_range[0], k.depth_range[1]);
        const float hi = std::max(k.depth_range[0], k.depth_range[1]);
        const float ring = R - kKnobRingInset;
        // A range too narrow for an arc, such as 0.4 to 0.4005, becomes a dot at its lower end.
        if (hi - lo > 0.001f) {
            f.stroke(dp::arc_path(c, ring, angle_at(clamp01(lo)), angle_at(clamp01(hi))).path,
                     round_stroke(colour, width));
        } else {
            f.fill(circle_path(on_circle(c, ring, angle_at(clamp01(lo))), 2.0f), {colour});
        }
        if (k.live_value) f.fill(circle_path(on_circle(c, ring, angle_at(clamp01(*k.live_value))), 2.5f), {dp::TEXT});
    }
    // This flag comes from the Knob description and is not the hover highlight of knob_draw. Its
    // solid outline takes precedence over the dashed one.
    if (k.highlighted) {
        f.stroke(circle_path(c, R - 0.5f), round_stroke(k.accent, 1));
    } else if (k.drag_color) {
        cv::Stroke dashed = round_stroke(*k.drag_color, 1);
        dashed.dash.segments = {3.0f, 2.5f};
        f.stroke(circle_path(c, R - 0.5f), dashed);
    }
}

// Needs a knob with a parameter; both callers return early when has_param is false.
std::string value_text(const Knob& k) {
    if (k.is_enum()) return k.enum_param->text_of(gestures::current_normalized(*k.enum_param), true);
    return k.param->text_of(gestures::current_normalized(*k.param), true);
}

}  // namespace

void knob_draw(const Knob& k, const KnobState& s, tk::Renderer& r, const tk::Rect& b, const tk::Rect& viewport) {
    if (!k.has_param()) return;
    const float d = k.diameter;
    const float R = d / 2;
    const tk::Point c = knob_centre(k, b);
    // Only a value drag counts as dragging here. A ring or assign drag shows through the
    // emphasised ring, not through the dial.
    const bool dragging = !s.value_drag.idle() && !k.disabled;
    const bool hovered = s.hovered && !k.disabled;
    const bool highlighted = hovered || dragging;
    const DialKeys keys{k.accent, knob_display_value(k), highlighted, dragging, k.disabled, k.bipolar};
    // An empty optional differs from any keys, so the first draw records the dial too. Anything
    // new that record_dial reads must become a field of DialKeys, or the cached picture stays as
    // it was.
    if (s.dial_keys != keys) {
        s.dial_cache.clear();
        s.dial_keys = keys;
    }
    const tk::Rect dial{c.x - R, b.y, d, d};
    s.dial_cache.draw(r, dial, [&](cv::Frame& f) { record_dial(f, d, keys); });

    // A disabled knob shows neither ring nor outline, whatever the modulation fields hold.
    if (!k.disabled && (k.ring_colors || k.highlighted || k.drag_color)) draw_modulation(k, s, r, dial);

    // The middle of the text line: for a diameter of 36 it lies 36 + 3 + 7.5 = 46.5 px below the
    // top of the bounds.
    const float ty = b.y + d + kTextGap + kTextLine / 2;
    const tk::Rect clip = viewport;
    if (k.label) {
        // The value takes the label's place while the knob is hovered or dragged. Without a label
        // font the line is blank the rest of the time.
        if (highlighted) {
            dp::draw_label(r, value_text(k), tk::Font::mono(), k.text_size, c.x, ty, dp::LabelAlign::Centre,
                           dragging ? k.accent : dp::TEXT, clip);
        } else if (k.label_font) {
            dp::draw_label(r, *k.label, *k.label_font, k.text_size, c.x, ty, dp::LabelAlign::Centre,
                           k.disabled ? dp::AXIS_TEXT : dp::CAPTION, clip);
        }
    } else if (k.show_value) {
        dp::draw_label(r, value_text(k), tk::Font::mono(), k.text_size, c.x, ty, dp::LabelAlign::Centre,
                       k.disabled ? dp::AXIS_TEXT
                       : dragging ? k.accent
                                  : dp::TEXT,
                       clip);
    }
}

// Works out dragging and hovered in the same way as knob_draw, so both must change together. A new
// input to the drawing has to be hashed here as well, or its change goes unreported.
std::uint64_t knob_look_key(const Knob& k, const KnobState& s) {
    if (!k.has_param()) return 0;
    const bool dragging = !s.value_drag.idle() && !k.disabled;
    const bool hovered = s.hovered && !k.disabled;
    tk::Hasher h;
    h.all(knob_display_value(k), dragging, hovered, k.disabled, k.bipolar, k.highlighted, k.diameter, k.text_size,
          k.show_value);
    hash_colour(h, k.accent);
    // The modulation overlay.
    h.all(s.ring_drag.has_value(), s.ring_hovered, k.assign.has_value(), k.ring_amount != nullptr);
    if (k.ring_colors) {
        // The count goes in ahead of the colours because it also decides which colour the ring
        // gets.
        h.add(int(k.ring_colors->size()));
        for (const tk::Color& c : *k.ring_colors) hash_colour(h, c);
        // Depth range and live value are drawn only along with ring colours, so without them a
        // change here causes no damage.
        h.all(k.depth_range[0], k.depth_range[1]);
        if (k.live_value) h.add(*k.live_value);
    }
    if (k.drag_color) hash_colour(h, *k.drag_color);
    // The text line.
    h.all(k.label.has_value(), k.label_font.has_value());
    if (k.label) h.add(std::string_view(*k.label));
    // The value's text is formatted only for states that may show it; an idle label adds just its
    // own string.
    if ((k.label && hovered) || dragging || k.show_value) h.add(std::string_view(value_text(k)));
    return h.value();
}

}  // namespace quorle::pallidor::widgets
